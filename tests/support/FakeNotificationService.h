#pragma once

// The freedesktop notification service of a test, on a connection of its own
// to the session bus: it records what is shown and clicks or closes it. Its
// calls are served on the main context of the thread that made it.
#include <gio/gio.h>

#include <string>
#include <vector>

namespace twk::testing {

constexpr const char* kServiceXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// The freedesktop notification service, on a connection of its own.
class FakeNotificationService {
public:
    struct Shown {
        guint32 id;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
        std::string appName;       // the app as the service names it
        std::string icon;          // the "image-path" hint: a file or a theme icon name
        std::string desktopEntry;  // the "desktop-entry" hint
    };

    FakeNotificationService() {
        GError* error = nullptr;
        const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        connection_ =
            g_dbus_connection_new_for_address_sync(address,
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &error);
        g_assert_no_error(error);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kServiceXml, &error);
        g_assert_no_error(error);
        static const GDBusInterfaceVTable vtable{&FakeNotificationService::call, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                          node->interfaces[0], &vtable, this, nullptr, &error);
        g_assert_no_error(error);
        g_dbus_node_info_unref(node);
        // The name is claimed before the app sends anything.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, &error);
        g_assert_no_error(error);
        g_variant_unref(reply);
    }
    ~FakeNotificationService() {
        // A call that came in before the close waits in an idle source for
        // the main loop; with the object unregistered first, GDBus answers it
        // with an error instead of handing it this service, gone by then.
        g_dbus_connection_unregister_object(connection_, registration_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }

    void emit(const char* signal, GVariant* parameters) {
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", signal, parameters, nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }
    void click(guint32 id) { emit("ActionInvoked", g_variant_new("(us)", id, "default")); }
    void close(guint32 id, guint32 reason) { emit("NotificationClosed", g_variant_new("(uu)", id, reason)); }

    std::vector<Shown> shown;

private:
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto& self = *static_cast<FakeNotificationService*>(data);
        const std::string name = method;
        if (name == "Notify") {
            const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            guint32 replaces = 0;
            gint32 timeout = 0;
            GVariantIter* actions = nullptr;
            GVariant* hints = nullptr;
            g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                          &timeout);
            Shown record{static_cast<guint32>(100 + self.shown.size()), summary, body, {}, app, {}, {}};
            const gchar* hint = nullptr;
            if (g_variant_lookup(hints, "desktop-entry", "&s", &hint)) record.desktopEntry = hint;
            if (g_variant_lookup(hints, "image-path", "&s", &hint)) record.icon = hint;
            const gchar* action = nullptr;
            while (g_variant_iter_next(actions, "&s", &action)) record.actions.push_back(action);
            g_variant_iter_free(actions);
            g_variant_unref(hints);
            self.shown.push_back(record);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", record.id));
        } else if (name == "GetCapabilities") {
            const gchar* caps[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
        } else if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
        } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
};

}  // namespace twk::testing
