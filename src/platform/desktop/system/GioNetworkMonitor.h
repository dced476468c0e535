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
// serial worker thread named "Monitor", as is the current connectivity right
// after the start.
class GioNetworkMonitor final : public NetworkMonitor {
public:
    // `monitor` null means GIO's default monitor.
    explicit GioNetworkMonitor(GNetworkMonitor* monitor = nullptr);
    ~GioNetworkMonitor() override;
    GioNetworkMonitor(const GioNetworkMonitor&) = delete;
    GioNetworkMonitor& operator=(const GioNetworkMonitor&) = delete;

    void start(ConnectivityHandler handler) override;
    bool lastReportOnline() const override { return lastOnline_; }

private:
    void reportCurrent();

    GObjectPtr<GNetworkMonitor> monitor_;
    std::unique_ptr<SerialWorker> worker_;
    ConnectivityHandler handler_;
    std::atomic<bool> lastOnline_{false};
    unsigned long changedHandler_ = 0;
    unsigned long connectivityHandler_ = 0;
};

}  // namespace twk::platform::desktop
