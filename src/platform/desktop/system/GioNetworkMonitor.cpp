#include "platform/desktop/system/GioNetworkMonitor.h"

#include <gio/gio.h>

#include "platform/desktop/system/SerialWorker.h"

namespace twk::platform::desktop {

NetworkPathStatus pathStatusFor(bool networkAvailable, int gioConnectivity) {
    if (!networkAvailable) return NetworkPathStatus::unsatisfied;
    switch (static_cast<GNetworkConnectivity>(gioConnectivity)) {
        case G_NETWORK_CONNECTIVITY_LOCAL: return NetworkPathStatus::unsatisfied;
        case G_NETWORK_CONNECTIVITY_PORTAL: return NetworkPathStatus::requiresConnection;
        case G_NETWORK_CONNECTIVITY_LIMITED:
        case G_NETWORK_CONNECTIVITY_FULL: return NetworkPathStatus::satisfied;
    }
    return NetworkPathStatus::unsatisfied;
}

GioNetworkMonitor::GioNetworkMonitor(GNetworkMonitor* monitor)
    : monitor_(GObjectPtr<GNetworkMonitor>::ref(monitor ? monitor : g_network_monitor_get_default())),
      worker_(std::make_unique<SerialWorker>("Monitor")) {}

GioNetworkMonitor::~GioNetworkMonitor() {
    if (changedHandler_) g_signal_handler_disconnect(monitor_.get(), changedHandler_);
    if (connectivityHandler_) g_signal_handler_disconnect(monitor_.get(), connectivityHandler_);
    worker_.reset();  // the last report finishes before the handler goes
}

void GioNetworkMonitor::start(PathHandler handler) {
    if (handler_) return;  // started once
    handler_ = std::move(handler);
    changedHandler_ =
        g_signal_connect(monitor_.get(), "network-changed", G_CALLBACK(+[](GNetworkMonitor*, gboolean, gpointer self) {
                             static_cast<GioNetworkMonitor*>(self)->reportCurrent();
                         }),
                         this);
    connectivityHandler_ =
        g_signal_connect(monitor_.get(), "notify::connectivity", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                             static_cast<GioNetworkMonitor*>(self)->reportCurrent();
                         }),
                         this);
    reportCurrent();
}

void GioNetworkMonitor::reportCurrent() {
    const NetworkPathStatus status = pathStatusFor(g_network_monitor_get_network_available(monitor_.get()),
                                                   g_network_monitor_get_connectivity(monitor_.get()));
    worker_->post([this, status] {
        // The flag first, then the handler: a reader the handler wakes sees the new value.
        connected_ = status == NetworkPathStatus::satisfied;
        handler_(status);
    });
}

}  // namespace twk::platform::desktop
