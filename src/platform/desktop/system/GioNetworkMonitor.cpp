#include "platform/desktop/system/GioNetworkMonitor.h"

#include <gio/gio.h>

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

GioNetworkMonitor::GioNetworkMonitor(GNetworkMonitor* monitor)
    : monitor_(G_NETWORK_MONITOR(g_object_ref(monitor ? monitor : g_network_monitor_get_default()))),
      worker_(std::make_unique<SerialWorker>("Monitor")) {}

GioNetworkMonitor::~GioNetworkMonitor() {
    if (changedHandler_) g_signal_handler_disconnect(monitor_, changedHandler_);
    if (connectivityHandler_) g_signal_handler_disconnect(monitor_, connectivityHandler_);
    worker_.reset();  // the last report finishes before the handler goes
    g_object_unref(monitor_);
}

void GioNetworkMonitor::start(ConnectivityHandler handler) {
    if (handler_) return;  // started once
    handler_ = std::move(handler);
    changedHandler_ =
        g_signal_connect(monitor_, "network-changed", G_CALLBACK(+[](GNetworkMonitor*, gboolean, gpointer self) {
                             static_cast<GioNetworkMonitor*>(self)->reportCurrent();
                         }),
                         this);
    connectivityHandler_ =
        g_signal_connect(monitor_, "notify::connectivity", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                             static_cast<GioNetworkMonitor*>(self)->reportCurrent();
                         }),
                         this);
    reportCurrent();
}

void GioNetworkMonitor::reportCurrent() {
    const NetworkConnectivity connectivity = connectivityFor(g_network_monitor_get_network_available(monitor_),
                                                             g_network_monitor_get_connectivity(monitor_));
    worker_->post([this, connectivity] {
        // The flag first, then the handler: a reader the handler wakes sees the new value.
        lastOnline_ = connectivity == NetworkConnectivity::online;
        handler_(connectivity);
    });
}

}  // namespace twk::platform::desktop
