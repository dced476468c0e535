#pragma once

#include <atomic>
#include <memory>

#include "platform/NetworkMonitor.h"
#include "platform/desktop/GObjectPtr.h"

typedef struct _GNetworkMonitor GNetworkMonitor;

namespace twk::platform::desktop {

class SerialWorker;

// The connectivity for what GIO's network monitor reports: no network, or a
// network that reaches nothing beyond this machine, is offline; a captive
// portal (usable once the user signs in) is one; limited or full connectivity
// is online.
NetworkConnectivity connectivityFor(bool networkAvailable, int gioConnectivity);

// The network monitor on GIO's GNetworkMonitor. Its signals arrive on the main
// context, where start() is called; each one is read there and reported on a
// serial worker thread named "Monitor".
//
// The first report waits for the monitor's first real state. A GIO monitor
// may read "no network" for a moment at start (its first look at the routes
// or at the system's network service still under way) and then turn online:
// had that "offline" been reported, a start on a working network would show
// the offline screen for a blink and begin the splash again. So an online
// start is reported at once, and an offline one only when it has lasted
// `startupHoldSeconds`, or as online as soon as the monitor turns online
// within that time. After the first report every change is reported at once.
class GioNetworkMonitor final : public NetworkMonitor {
public:
    static constexpr double kStartupHoldSeconds = 0.5;

    // `monitor` null means GIO's default monitor.
    explicit GioNetworkMonitor(GNetworkMonitor* monitor = nullptr, double startupHoldSeconds = kStartupHoldSeconds);
    ~GioNetworkMonitor() override;
    GioNetworkMonitor(const GioNetworkMonitor&) = delete;
    GioNetworkMonitor& operator=(const GioNetworkMonitor&) = delete;

    void start(ConnectivityHandler handler) override;
    bool lastReportOnline() const override { return lastOnline_; }

private:
    NetworkConnectivity current() const;
    // A signal of the monitor: reported, unless the start is still held and
    // the monitor still reads offline.
    void changed();
    void endHold();
    void report(NetworkConnectivity connectivity);

    GObjectPtr<GNetworkMonitor> monitor_;
    std::unique_ptr<SerialWorker> worker_;
    ConnectivityHandler handler_;
    std::atomic<bool> lastOnline_{false};
    double startupHoldSeconds_;
    unsigned holdTimer_ = 0;  // the held start's time limit, while it runs
    unsigned long changedHandler_ = 0;
    unsigned long connectivityHandler_ = 0;
};

}  // namespace twk::platform::desktop
