#pragma once

#include <functional>

namespace twk::platform {

// What the system says about the device's network path.
enum class NetworkPathStatus {
    satisfied,           // a usable path exists
    unsatisfied,         // no usable path
    requiresConnection,  // a path could be used once a connection is set up first
};

// Watches every network interface and reports the device's network path.
class NetworkMonitor {
public:
    using PathHandler = std::function<void(NetworkPathStatus)>;

    virtual ~NetworkMonitor() = default;

    // Starts the monitor; call it once. The current path is reported soon after
    // the start (never inside this call), then every change of the path. Reports
    // come one at a time on the monitor's own serial queue, never on the main
    // queue: a handler that touches main-thread state hops there itself.
    virtual void start(PathHandler handler) = 0;

    // Whether the latest reported path was satisfied; false until the first
    // report. Any thread.
    virtual bool isConnected() const = 0;
};

}  // namespace twk::platform
