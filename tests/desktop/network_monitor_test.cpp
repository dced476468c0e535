// The desktop connectivity adapter over a GNetworkMonitor of the test's own,
// whose state the test sets and whose signals it sends as GIO's monitors do.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "desktop/DesktopTestSupport.h"
#include "platform/desktop/system/GioNetworkMonitor.h"

using namespace twk::platform;
using namespace twk::platform::desktop;
using twk::desktop_test::spinUntil;

namespace {

struct FakeGioMonitor {
    GObject parent;
    gboolean available;
    GNetworkConnectivity connectivity;
};
struct FakeGioMonitorClass {
    GObjectClass parent;
};

enum { kPropAvailable = 1, kPropMetered, kPropConnectivity };

void fakeMonitorInterface(GNetworkMonitorInterface*) {}
// A network monitor is initable; this one is ready as made.
void fakeInitableInterface(GInitableIface* iface) {
    iface->init = [](GInitable*, GCancellable*, GError**) -> gboolean { return TRUE; };
}

G_DEFINE_TYPE_WITH_CODE(FakeGioMonitor, fake_gio_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, fakeInitableInterface)
                            G_IMPLEMENT_INTERFACE(G_TYPE_NETWORK_MONITOR, fakeMonitorInterface))

void fake_gio_monitor_init(FakeGioMonitor* self) {
    self->available = FALSE;
    self->connectivity = G_NETWORK_CONNECTIVITY_LOCAL;
}

void fakeGetProperty(GObject* object, guint id, GValue* value, GParamSpec*) {
    auto* self = reinterpret_cast<FakeGioMonitor*>(object);
    if (id == kPropAvailable) g_value_set_boolean(value, self->available);
    else if (id == kPropMetered) g_value_set_boolean(value, FALSE);
    else if (id == kPropConnectivity) g_value_set_enum(value, self->connectivity);
}

void fake_gio_monitor_class_init(FakeGioMonitorClass* klass) {
    auto* object = G_OBJECT_CLASS(klass);
    object->get_property = fakeGetProperty;
    g_object_class_override_property(object, kPropAvailable, "network-available");
    g_object_class_override_property(object, kPropMetered, "network-metered");
    g_object_class_override_property(object, kPropConnectivity, "connectivity");
}

// A monitor that reads `online` or not, with GIO's signals for a change.
struct FakeMonitor {
    FakeMonitor(bool online) : gio(static_cast<FakeGioMonitor*>(g_object_new(fake_gio_monitor_get_type(), nullptr))) {
        set(online, false);
    }
    ~FakeMonitor() { g_object_unref(gio); }
    GNetworkMonitor* monitor() const { return G_NETWORK_MONITOR(gio); }
    void set(bool online, bool signal = true) {
        gio->available = online;
        gio->connectivity = online ? G_NETWORK_CONNECTIVITY_FULL : G_NETWORK_CONNECTIVITY_LOCAL;
        if (!signal) return;
        g_object_notify(G_OBJECT(gio), "connectivity");
        g_signal_emit_by_name(gio, "network-changed", gio->available);
    }
    FakeGioMonitor* gio;
};

// What the adapter reported, in order, from its worker.
struct Reports {
    void add(NetworkConnectivity c) {
        std::lock_guard lock(mutex);
        seen.push_back(c);
    }
    std::vector<NetworkConnectivity> get() {
        std::lock_guard lock(mutex);
        return seen;
    }
    bool waitForCount(std::size_t n) {
        return spinUntil([&] { return get().size() >= n; });
    }
    std::mutex mutex;
    std::vector<NetworkConnectivity> seen;
};

constexpr auto online = NetworkConnectivity::online;
constexpr auto offline = NetworkConnectivity::offline;
// Longer than any test runs: a report that comes was not waiting for it.
constexpr double kHoldForEver = 3600;

}  // namespace

TEST(GioNetworkMonitorStart, AnOfflineStartThatTurnsOnlineIsReportedOnlineOnlyAndAtOnce) {
    // The monitor reads offline at start, then (its first look at the routes
    // done) online, then online again with another signal.
    FakeMonitor fake(false);
    // Outlives the monitor, which ends a report under way as it goes.
    Reports reports;
    GioNetworkMonitor monitor(fake.monitor(), kHoldForEver);
    monitor.start([&](NetworkConnectivity c) { reports.add(c); });
    fake.set(false);  // still offline: held
    fake.set(true);
    ASSERT_TRUE(reports.waitForCount(1));
    fake.set(true);
    // Two signals (notify and network-changed) per change, each reported.
    ASSERT_TRUE(reports.waitForCount(4));
    EXPECT_EQ(reports.get(), (std::vector{online, online, online, online})) << "the start's offline never reported";
    EXPECT_TRUE(monitor.lastReportOnline());
}

TEST(GioNetworkMonitorStart, AnOnlineStartIsReportedWithoutWaiting) {
    FakeMonitor fake(true);
    Reports reports;
    GioNetworkMonitor monitor(fake.monitor(), kHoldForEver);
    monitor.start([&](NetworkConnectivity c) { reports.add(c); });
    ASSERT_TRUE(reports.waitForCount(1));
    EXPECT_EQ(reports.get(), std::vector{online});
}

TEST(GioNetworkMonitorStart, AnOfflineStartIsReportedOnceHeldAndLaterChangesAtOnce) {
    FakeMonitor fake(false);
    Reports reports;
    GioNetworkMonitor monitor(fake.monitor(), 0.05);
    monitor.start([&](NetworkConnectivity c) { reports.add(c); });
    ASSERT_TRUE(reports.waitForCount(1)) << "a lasting offline start is reported";
    EXPECT_EQ(reports.get(), std::vector{offline});
    EXPECT_FALSE(monitor.lastReportOnline());
    // After the start nothing is held: a drop between two online states is
    // reported, as are both returns.
    fake.set(true);
    fake.set(false);
    fake.set(true);
    ASSERT_TRUE(reports.waitForCount(7));
    EXPECT_EQ(reports.get(), (std::vector{offline, online, online, offline, offline, online, online}));
}

TEST(GioNetworkMonitorStart, GoneBeforeItsStartIsReportedLeavesNothingBehind) {
    // The hold's timer belongs to the adapter: destroyed while holding, it
    // must not fire into a freed object.
    FakeMonitor fake(false);
    std::atomic<bool> reported = false;
    {
        GioNetworkMonitor monitor(fake.monitor(), 0.01);
        monitor.start([&](NetworkConnectivity) { reported = true; });
    }
    // Long enough for the timer had it stayed: wait on a timeout of our own.
    bool passed = false;
    g_timeout_add(
        50,
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &passed);
    ASSERT_TRUE(spinUntil([&] { return passed; }));
    EXPECT_FALSE(reported);
    fake.set(true);  // signals reach no handler
    EXPECT_FALSE(reported);
}
