/*
 * Turns GIO's network state into connectivity reports. Both signals lead to changed, which reads
 * the state afresh through current and passes it to report; from there the worker runs the
 * handler. While holdTimer_ is non-zero the first report is still pending, and either changed or
 * endHold ends that wait. holdTimer_ has no lock, so start, the signals and the timer belong on
 * one thread.
 */
#include "platform/desktop/system/GioNetworkMonitor.h"

#include <gio/gio.h>

#include <cmath>
#include <utility>

#include "platform/desktop/system/SerialWorker.h"

namespace twk::platform::desktop {

NetworkConnectivity connectivityFor(bool networkAvailable, int gioConnectivity) {
    if (!networkAvailable) return NetworkConnectivity::offline;
    switch (static_cast<GNetworkConnectivity>(gioConnectivity)) {
        case G_NETWORK_CONNECTIVITY_LOCAL: return NetworkConnectivity::offline;
        case G_NETWORK_CONNECTIVITY_PORTAL: return NetworkConnectivity::captivePortal;
        case G_NETWORK_CONNECTIVITY_LIMITED:
        case G_NETWORK_CONNECTIVITY_FULL: return NetworkConnectivity::online;
    }
    return NetworkConnectivity::offline;
}

// A NaN, infinite, zero or negative hold becomes 0, which start takes as no hold.
GioNetworkMonitor::GioNetworkMonitor(GNetworkMonitor* monitor, double startupHoldSeconds)
    : monitor_(GObjectPtr<GNetworkMonitor>::ref(monitor ? monitor : g_network_monitor_get_default())),
      worker_(std::make_unique<SerialWorker>("Monitor")),
      startupHoldSeconds_(std::isfinite(startupHoldSeconds) && startupHoldSeconds > 0 ? startupHoldSeconds : 0) {}

// The timer and the signals carry a bare this, so they go first and post nothing more. Members are
// destroyed in reverse order of declaration: without the reset, handler_ and lastOnline_ would go
// before worker_, whose tasks use them.
GioNetworkMonitor::~GioNetworkMonitor() {
    if (holdTimer_) g_source_remove(holdTimer_);
    if (changedHandler_) g_signal_handler_disconnect(monitor_.get(), changedHandler_);
    if (connectivityHandler_) g_signal_handler_disconnect(monitor_.get(), connectivityHandler_);
    worker_.reset();  // the last report finishes before the handler goes
}

void GioNetworkMonitor::start(ConnectivityHandler handler) {
    if (handler_) return;  // started once
    handler_ = std::move(handler);
    changedHandler_ =
        g_signal_connect(monitor_.get(), "network-changed", G_CALLBACK(+[](GNetworkMonitor*, gboolean, gpointer self) {
                             static_cast<GioNetworkMonitor*>(self)->changed();
                         }),
                         this);
    connectivityHandler_ = g_signal_connect(
        monitor_.get(), "notify::connectivity",
        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) { static_cast<GioNetworkMonitor*>(self)->changed(); }),
        this);
    // Read after the signals are connected, so a change in between is not lost.
    const NetworkConnectivity now = current();
    if (now == NetworkConnectivity::online || startupHoldSeconds_ == 0) {
        report(now);
        return;
    }
    // Rounded up so that a tiny hold does not become zero: 0.5 s gives 500 ms, 0.0004 s gives 1
    // ms.
    holdTimer_ = g_timeout_add(
        static_cast<unsigned>(std::ceil(startupHoldSeconds_ * 1000)),
        +[](gpointer self) -> gboolean {
            static_cast<GioNetworkMonitor*>(self)->endHold();
            return G_SOURCE_REMOVE;
        },
        this);
}

NetworkConnectivity GioNetworkMonitor::current() const {
    return connectivityFor(g_network_monitor_get_network_available(monitor_.get()),
                           g_network_monitor_get_connectivity(monitor_.get()));
}

void GioNetworkMonitor::changed() {
    const NetworkConnectivity now = current();
    // A captive portal is held back as well; endHold reports it if it lasts.
    if (holdTimer_) {
        // Still the start: a monitor that keeps reading offline is waited for.
        if (now != NetworkConnectivity::online) return;
        g_source_remove(std::exchange(holdTimer_, 0u));
    }
    report(now);
}

void GioNetworkMonitor::endHold() {
    // Returning G_SOURCE_REMOVE ends the source, so its id is cleared: the destructor must not
    // remove it again, and changed must stop holding.
    holdTimer_ = 0;
    report(current());
}

void GioNetworkMonitor::report(NetworkConnectivity connectivity) {
    worker_->post([this, connectivity] {
        // The flag first, then the handler: a reader the handler wakes sees the new value.
        lastOnline_ = connectivity == NetworkConnectivity::online;
        handler_(connectivity);
    });
}

}  // namespace twk::platform::desktop
