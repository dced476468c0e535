/*
 * The code plays a D-Bus service for tests. The constructor starts a thread that connects to the
 * bus, registers the manager object, takes the service name and then runs a GLib main loop. Calls
 * from the app arrive in the static callbacks on that thread, while publish and answerHeldStarts
 * pass their work to it through onService and wait. The records that both threads touch are
 * guarded by one mutex, which must not be held when onService is called, because the tasks lock it
 * themselves. The destructor stops the loop, and the thread then gives up the name and closes its
 * connection.
 */
#pragma once

// A stand-in for the desktop's location service (GeoClue2) on a bus a test
// names: the manager makes and deletes clients, a client starts and stops and
// announces fixes with LocationUpdated, each fix a Location object of its
// own. It serves on a thread of its own, so that the app's blocking calls on
// the test's thread are answered. What it was asked is kept for the test.
#include <gio/gio.h>

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twk::testing {

// The order of the interfaces matters: registerObject picks them by index, 0 for the manager, 1
// for a client and 2 for a location. The types must also match what getProperty returns.
constexpr const char* kGeoClueXml = R"xml(<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <property name="InUse" type="b" access="read"/>
    <property name="AvailableAccuracyLevel" type="u" access="read"/>
    <method name="GetClient"><arg name="client" type="o" direction="out"/></method>
    <method name="CreateClient"><arg name="client" type="o" direction="out"/></method>
    <method name="DeleteClient"><arg name="client" type="o" direction="in"/></method>
    <method name="AddAgent"><arg name="id" type="s" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <property name="Location" type="o" access="read"/>
    <property name="DistanceThreshold" type="u" access="readwrite"/>
    <property name="TimeThreshold" type="u" access="readwrite"/>
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <property name="Active" type="b" access="read"/>
    <method name="Start"/>
    <method name="Stop"/>
    <signal name="LocationUpdated"><arg name="old" type="o"/><arg name="new" type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
    <property name="Accuracy" type="d" access="read"/>
    <property name="Altitude" type="d" access="read"/>
    <property name="Speed" type="d" access="read"/>
    <property name="Heading" type="d" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="Timestamp" type="(tt)" access="read"/>
  </interface>
</node>)xml";

// A copy is stored for each Location object, so publishing a new fix does not alter what an older
// object reports.
struct GeoClueFix {
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0;
    double altitude = 0;
    double speed = -1;
    double heading = -1;
    guint64 seconds = 0;
    guint64 micros = 0;
};

class FakeGeoClueService {
public:
    struct Error {
        std::string name;  // a D-Bus error name; empty: no error
        std::string message;
    };
    // These are given once, at construction, and not changed afterwards, so starts that are held
    // and answered later follow the same refuseStart.
    struct Settings {
        // It is only reported to the app; the level a client requests is not checked against it.
        guint32 availableLevel = 8;
        Error refuseClient{};            // what GetClient and CreateClient answer instead of a client
        Error refuseStart{};             // what Start answers instead of starting (the agent's refusal)
        bool holdStart = false;          // Start waits for answerHeldStarts()
        bool announceFixOnStart = true;  // a started client hears the current fix, else only its Location holds it
        bool hasCreateClient = true;     // false: a service from before CreateClient
    };
    // A deleted client stays in the list with deleted set and active cleared, so a test can still
    // see what it had asked for.
    struct Client {
        std::string path;
        std::string desktopId;
        guint32 accuracy = 0;
        bool active = false;
        bool deleted = false;
    };

    FakeGeoClueService(std::string address, Settings settings) : settings_(std::move(settings)) {
        // The context and the loop are made before the thread starts because the thread uses both
        // at once.
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::promise<void> ready;
        thread_ = std::thread([this, address, &ready] {
            // GDBus delivers an object's calls to the default context of the thread that
            // registered it. Without this push before open(), they would not arrive in the loop
            // run below.
            g_main_context_push_thread_default(context_);
            open(address);
            ready.set_value();
            g_main_loop_run(loop_);
            close();
            g_main_context_pop_thread_default(context_);
        });
        // The constructor returns only when the name is owned, so the test can let the app call
        // the service right away.
        ready.get_future().wait();
    }
    ~FakeGeoClueService() {
        // The quit goes through the context instead of being called directly. A quit that came
        // before g_main_loop_run would be lost and the loop would run on, while a queued task
        // waits until the loop runs.
        onService([this] { g_main_loop_quit(loop_); });
        // The thread still runs close() after the loop ends, so it has to be joined before the
        // loop and the context are released.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    // The thread and every registered object keep a pointer to this instance, so it must not be
    // copied.
    FakeGeoClueService(const FakeGeoClueService&) = delete;
    FakeGeoClueService& operator=(const FakeGeoClueService&) = delete;

    // The current fix: each started client hears of it as a new Location object.
    void publish(const GeoClueFix& fix) {
        onService([this, fix] {
            // The lock is taken inside the task, on the service's thread. Held by the caller
            // across onService, it would deadlock with this line.
            std::lock_guard lock(mutex_);
            current_ = fix;
            // Remembered so that a client started later gets the current fix in answerStart.
            hasFix_ = true;
            for (auto& client : clients_)
                if (client.active && !client.deleted) announce(client, true);
        });
    }

    // Answers the starts held so far as the settings' refuseStart says.
    void answerHeldStarts() {
        onService([this] {
            std::vector<std::pair<GDBusMethodInvocation*, std::string>> held;
            {
                std::lock_guard lock(mutex_);
                // The list is taken out under the lock and answered without it, because
                // answerStart locks the same non-recursive mutex. The swap also empties held_, so
                // no start is answered twice.
                held.swap(held_);
            }
            for (auto& [invocation, path] : held) answerStart(invocation, path);
        });
    }

    std::vector<std::string> calls() const {
        // The getters return copies made under the lock, so a test can go through them while the
        // service thread adds more.
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<Client> clients() const {
        std::lock_guard lock(mutex_);
        return clients_;
    }
    std::size_t heldStarts() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    // Clients made and not deleted.
    std::size_t liveClients() const {
        std::lock_guard lock(mutex_);
        std::size_t live = 0;
        for (const auto& client : clients_) live += client.deleted ? 0 : 1;
        return live;
    }

private:
    static constexpr const char* kName = "org.freedesktop.GeoClue2";
    static constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";

    // Runs `task` on the service's thread and waits for it.
    void onService(std::function<void()> task) {
        // The job lives on this stack frame, and its address remains valid because the function
        // waits for the result before it returns.
        std::packaged_task<void()> job(std::move(task));
        auto done = job.get_future();
        // GLib wants a plain function pointer, so the lambda captures nothing and takes the job as
        // its data; the plus sign forces the conversion.
        g_main_context_invoke(
            context_,
            +[](gpointer data) -> gboolean {
                (*static_cast<std::packaged_task<void()>*>(data))();
                // Removes the source after one run. Otherwise the loop would call it again with a
                // job that no longer exists.
                return G_SOURCE_REMOVE;
            },
            &job);
        done.wait();
    }

    void open(const std::string& address) {
        GError* error = nullptr;
        connection_ =
            g_dbus_connection_new_for_address_sync(address.c_str(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &error);
        // A failed setup step aborts the test program here instead of leaving the app to call a
        // service that is not there.
        g_assert_no_error(error);
        node_ = g_dbus_node_info_new_for_xml(kGeoClueXml, &error);
        g_assert_no_error(error);
        registrations_.push_back(registerObject(kManagerPath, 0));
        // The name is requested after the manager is registered, so whoever sees the name appear
        // also finds the object.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", kName, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        g_assert_no_error(error);
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        g_assert_cmpuint(result, ==, 1);  // the primary owner
    }

    void close() {
        for (guint id : registrations_) g_dbus_connection_unregister_object(connection_, id);
        for (auto& [path, ids] : clientObjects_)
            for (guint id : ids) g_dbus_connection_unregister_object(connection_, id);
        // Given back before the next test's service asks for it.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", kName), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        // Errors are ignored during shutdown, and a failed call returns null, so there may be no
        // reply to release.
        if (reply) g_variant_unref(reply);
        for (auto& [invocation, path] : held_) g_object_unref(invocation);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        g_dbus_node_info_unref(node_);
    }

    guint registerObject(const std::string& path, int interfaceIndex) {
        static const GDBusInterfaceVTable vtable{
            &FakeGeoClueService::call, &FakeGeoClueService::getProperty, &FakeGeoClueService::setProperty, {}};
        GError* error = nullptr;
        // The instance goes along as user data and comes back as the last argument of the three
        // callbacks. Call this on the service's thread only, since the thread decides where the
        // calls arrive.
        const guint id = g_dbus_connection_register_object(connection_, path.c_str(), node_->interfaces[interfaceIndex],
                                                           &vtable, this, nullptr, &error);
        g_assert_no_error(error);
        return id;
    }

    // Deleted clients are passed over, so callers treat them as unknown. The pointer leads into a
    // vector: use it under the mutex and only until the next client is added.
    Client* clientAt(const std::string& path) {
        for (auto& client : clients_)
            if (client.path == path && !client.deleted) return &client;
        return nullptr;
    }

    // Called with the mutex held.
    void announce(Client& client, bool signal) {
        // The counter runs across all clients and is never reset. If client 1 gets the first fix
        // and client 2 the second, their paths end in Client/1/Location/1 and Client/2/Location/2.
        const std::string path = client.path + "/Location/" + std::to_string(++locations_);
        fixes_[path] = current_;
        // The object is registered before the signal goes out, so the app can read it at once.
        // Filing it under its client lets DeleteClient remove both together.
        clientObjects_[client.path].push_back(registerObject(path, 2));
        // An empty string is no valid object path, so "/" stands for no earlier location. A
        // client's first signal carries "/" and the new path, the next one that path and its
        // successor.
        const std::string previous = locationOf_[client.path].empty() ? "/" : locationOf_[client.path];
        locationOf_[client.path] = path;
        // Without the signal, the client's Location property still leads to the new object.
        if (!signal) return;
        g_dbus_connection_emit_signal(connection_, nullptr, client.path.c_str(), "org.freedesktop.GeoClue2.Client",
                                      "LocationUpdated", g_variant_new("(oo)", previous.c_str(), path.c_str()),
                                      nullptr);
    }

    void answerStart(GDBusMethodInvocation* invocation, const std::string& path) {
        // Taken here, so callers must not hold the mutex.
        std::lock_guard lock(mutex_);
        // The client is looked up when the answer is given, not when Start arrived. One deleted
        // while its start was held gets the same error as one without a DesktopId.
        Client* client = clientAt(path);
        if (!settings_.refuseStart.name.empty()) {
            g_dbus_method_invocation_return_dbus_error(invocation, settings_.refuseStart.name.c_str(),
                                                       settings_.refuseStart.message.c_str());
        } else if (!client || client->desktopId.empty()) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                       "'DesktopId' property must be set");
        } else {
            client->active = true;
            // The reply is sent before the signal, so the app sees Start succeed before the first
            // LocationUpdated.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (hasFix_) announce(*client, settings_.announceFixOnStart);
        }
    }

    void newClient(GDBusMethodInvocation* invocation, const char* sender, bool reuse) {
        // The caller holds the mutex throughout this method.
        if (!settings_.refuseClient.name.empty())
            return g_dbus_method_invocation_return_dbus_error(invocation, settings_.refuseClient.name.c_str(),
                                                              settings_.refuseClient.message.c_str());
        if (reuse) {
            // GetClient gives a peer the client it already has, unless that one was deleted.
            // CreateClient skips this step and makes a new one each time.
            const auto it = clientOfPeer_.find(sender);
            if (it != clientOfPeer_.end() && clientAt(it->second))
                return g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", it->second.c_str()));
        }
        Client client;
        // Deleted clients stay in the vector, so the size only grows and no path is used twice:
        // after two clients the next is Client/3, even if both are deleted.
        client.path = "/org/freedesktop/GeoClue2/Client/" + std::to_string(clients_.size() + 1);
        clientObjects_[client.path].push_back(registerObject(client.path, 1));
        // The newest client replaces the peer's earlier entry, so a GetClient after a CreateClient
        // returns the created one.
        clientOfPeer_[sender] = client.path;
        clients_.push_back(client);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", client.path.c_str()));
    }

    static void call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto& self = *static_cast<FakeGeoClueService*>(data);
        const std::string name = method;
        if (name == "Start") {
            {
                // Start has a lock scope of its own because answerStart below takes the mutex
                // itself.
                std::lock_guard lock(self.mutex_);
                self.calls_.push_back(name);
                if (self.settings_.holdStart) {
                    self.held_.emplace_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)), path);
                    // Returning without a reply leaves the app's call open until answerHeldStarts.
                    return;
                }
            }
            return self.answerStart(invocation, path);
        }
        // Held to the end of the function; newClient and clientAt rely on it.
        std::lock_guard lock(self.mutex_);
        self.calls_.push_back(name);
        // The interface description still lists the method, so its absence is acted out with the
        // error an older service would give.
        if (name == "CreateClient" && !self.settings_.hasCreateClient) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "No such method 'CreateClient'");
        } else if (name == "CreateClient" || name == "GetClient") {
            self.newClient(invocation, sender, name == "GetClient");
        } else if (name == "DeleteClient") {
            const gchar* client = nullptr;
            g_variant_get(parameters, "(&o)", &client);
            // An unknown or already deleted client is skipped, and the call still succeeds.
            if (Client* found = self.clientAt(client)) {
                found->deleted = true;
                found->active = false;
                for (guint id : self.clientObjects_[client]) g_dbus_connection_unregister_object(self.connection_, id);
                // The ids are forgotten once unregistered, so close() does not unregister them a
                // second time.
                self.clientObjects_.erase(client);
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else if (name == "Stop") {
            if (Client* client = self.clientAt(path)) client->active = false;
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else {
            // GDBus itself rejects methods that the interface does not list, so only AddAgent ends
            // up here. It is recorded and answered with an empty reply.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* property,
                                 GError**, gpointer data) {
        auto& self = *static_cast<FakeGeoClueService*>(data);
        std::lock_guard lock(self.mutex_);
        const std::string name = property;
        if (std::string(path) == kManagerPath) {
            // Only reads of the manager are recorded. GDBus answers a GetAll by asking for each
            // readable property, so a single request from the app can leave two entries here.
            self.calls_.push_back("Get " + name);
            if (name == "AvailableAccuracyLevel") return g_variant_new_uint32(self.settings_.availableLevel);
            bool inUse = false;
            for (const auto& client : self.clients_) inUse = inUse || client.active;
            return g_variant_new_boolean(inUse);
        }
        if (Client* client = self.clientAt(path)) {
            if (name == "Location") {
                const std::string& location = self.locationOf_[client->path];
                return g_variant_new_object_path(location.empty() ? "/" : location.c_str());
            }
            if (name == "DesktopId") return g_variant_new_string(client->desktopId.c_str());
            if (name == "RequestedAccuracyLevel") return g_variant_new_uint32(client->accuracy);
            if (name == "Active") return g_variant_new_boolean(client->active);
            // The two thresholds read as 0 whatever the app has set; setting them is recorded but
            // not stored.
            return g_variant_new_uint32(0);
        }
        // What remains are Location objects. Only announce registers them, and it stores their fix
        // first, so the path has an entry.
        const GeoClueFix& fix = self.fixes_[path];
        if (name == "Latitude") return g_variant_new_double(fix.latitude);
        if (name == "Longitude") return g_variant_new_double(fix.longitude);
        if (name == "Accuracy") return g_variant_new_double(fix.accuracy);
        if (name == "Altitude") return g_variant_new_double(fix.altitude);
        if (name == "Speed") return g_variant_new_double(fix.speed);
        if (name == "Heading") return g_variant_new_double(fix.heading);
        if (name == "Timestamp") return g_variant_new("(tt)", fix.seconds, fix.micros);
        // Description is the one property left at this point.
        return g_variant_new_string("");
    }

    static gboolean setProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* property,
                                GVariant* value, GError**, gpointer data) {
        auto& self = *static_cast<FakeGeoClueService*>(data);
        std::lock_guard lock(self.mutex_);
        const std::string name = property;
        // Recorded before the client is looked up, so each write shows up in order among the
        // method calls.
        self.calls_.push_back("Set " + name);
        if (Client* client = self.clientAt(path)) {
            // GDBus has checked the value's type against the interface description, so it can be
            // read without a test.
            if (name == "DesktopId") client->desktopId = g_variant_get_string(value, nullptr);
            if (name == "RequestedAccuracyLevel") client->accuracy = g_variant_get_uint32(value);
        }
        // TRUE reports success to the app, also for properties whose value is dropped.
        return TRUE;
    }

    Settings settings_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    // Holds only the manager's id; clients and locations are kept in clientObjects_.
    std::vector<guint> registrations_;

    // Guards the records declared below it. The connection is used on the service's thread alone.
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<Client> clients_;
    // The key is the caller's bus name and the value is the path of its latest client.
    std::map<std::string, std::string> clientOfPeer_;
    std::map<std::string, std::vector<guint>> clientObjects_;  // a client's objects: itself and its locations
    std::map<std::string, std::string> locationOf_;            // a client's current Location object
    std::map<std::string, GeoClueFix> fixes_;
    // Starts waiting for an answer, each with the path of its client, in the order they arrived.
    std::vector<std::pair<GDBusMethodInvocation*, std::string>> held_;
    GeoClueFix current_{};
    bool hasFix_ = false;
    int locations_ = 0;
};

}  // namespace twk::testing
