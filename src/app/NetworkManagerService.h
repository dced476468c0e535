#pragma once

#include <atomic>
#include <memory>

#include "ui/Ui.h"

namespace twk::app {

// The app's one source of connectivity. The platform's network monitor reports
// on its own "Monitor" thread; each report stores the flag there first and then
// sends the change notice on the main queue, also when the flag kept its value
// (observers compare values). False until the first report.
class NetworkManagerService : public ui::ObservableObject, public std::enable_shared_from_this<NetworkManagerService> {
public:
    // Made and started at once.
    static std::shared_ptr<NetworkManagerService> make();

    // Any thread; main-thread readers see a report's value before its notice.
    bool isConnected() const { return isConnected_.load(); }

private:
    NetworkManagerService() = default;
    std::atomic<bool> isConnected_{false};
};

}  // namespace twk::app
