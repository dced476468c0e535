#pragma once

#include <atomic>
#include <memory>

#include "ui/Ui.h"

namespace twk::app {

// The name is the phone app's; here it follows the desktop's network monitor, no network manager daemon.
// The app's one source of connectivity. The platform's network monitor reports
// on its own "Monitor" thread; each report stores the flag there first and then
// sends the change notice on the main queue, also when the flag kept its value
// (observers compare values). False until the first report.
class NetworkManagerService : public ui::ObservableObject, public std::enable_shared_from_this<NetworkManagerService> {
public:
    // Made and started at once.
    static std::shared_ptr<NetworkManagerService> make();

    // Whether the monitor's last report was online (false before the first).
    // Any thread; main-thread readers see a report's value before its notice.
    bool isConnected() const { return isConnected_.load(); }

private:
    NetworkManagerService() = default;
    std::atomic<bool> isConnected_{false};
};

}  // namespace twk::app
