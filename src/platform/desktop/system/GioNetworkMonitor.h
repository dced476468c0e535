#pragma once

#include <atomic>
#include <memory>

#include "platform/NetworkMonitor.h"
#include "platform/desktop/GObjectPtr.h"

typedef struct _GNetworkMonitor GNetworkMonitor;

namespace twk::platform::desktop {

class SerialWorker;

// The path status for what GIO's network monitor reports: no network, or a
// network that reaches nothing beyond this machine, is unsatisfied; a captive
// portal (usable once the user signs in) requires a connection first; limited
// or full connectivity is satisfied.
NetworkPathStatus pathStatusFor(bool networkAvailable, int gioConnectivity);

// The network monitor on GIO's GNetworkMonitor. Its signals arrive on the main
// context, where start() is called; each one is read there and reported on a
// serial worker thread named "Monitor", as is the current path right after the
// start.
class GioNetworkMonitor final : public NetworkMonitor {
public:
    // `monitor` null means GIO's default monitor.
    explicit GioNetworkMonitor(GNetworkMonitor* monitor = nullptr);
    ~GioNetworkMonitor() override;
    GioNetworkMonitor(const GioNetworkMonitor&) = delete;
    GioNetworkMonitor& operator=(const GioNetworkMonitor&) = delete;

    void start(PathHandler handler) override;
    bool isConnected() const override { return connected_; }

private:
    void reportCurrent();

    GObjectPtr<GNetworkMonitor> monitor_;
    std::unique_ptr<SerialWorker> worker_;
    PathHandler handler_;
    std::atomic<bool> connected_{false};
    unsigned long changedHandler_ = 0;
    unsigned long connectivityHandler_ = 0;
};

}  // namespace twk::platform::desktop
