#pragma once

#include <functional>

namespace twk::platform {

// The desktop's connectivity as the system's network monitor reports it.
enum class NetworkConnectivity {
    online,         // a network that reaches beyond this machine
    offline,        // no network, or one that reaches only this machine
    captivePortal,  // a network that reaches nothing until the user signs in to it
};

// Watches every network interface and reports the desktop's connectivity.
class NetworkMonitor {
public:
    using ConnectivityHandler = std::function<void(NetworkConnectivity)>;

    virtual ~NetworkMonitor() = default;

    // Starts the monitor; call it once. The current connectivity is reported
    // soon after the start (never inside this call), then every change of it.
    // Reports come one at a time on the monitor's own serial queue, never on
    // the main queue: a handler that touches main-thread state hops there
    // itself.
    virtual void start(ConnectivityHandler handler) = 0;

    // Whether the latest report was online; false until the first report.
    // Any thread.
    virtual bool lastReportOnline() const = 0;
};

}  // namespace twk::platform
