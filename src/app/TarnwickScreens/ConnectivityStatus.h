#pragma once

#include <memory>

#include "ui/Ui.h"

namespace twk::app {

// What the onboarding and offline screens read of the app's connectivity
// monitor: whether the device is online, false at start, each change a
// change notice on the main thread. The app puts its one monitor into the
// view environment as this type; a screen may also be handed one directly.
class ConnectivityStatus : public ui::ObservableObject {
public:
    ui::Published<bool> isConnected{*this, false};
};

// The status a screen uses: the one it was handed, else the environment's,
// else none (a screen without one counts as offline).
inline std::shared_ptr<ConnectivityStatus> connectivityStatus(ui::Context& context,
                                                              const std::shared_ptr<ConnectivityStatus>& given) {
    if (given) return context.observe(given);
    return context.environmentObject<ConnectivityStatus>();
}

}  // namespace twk::app
