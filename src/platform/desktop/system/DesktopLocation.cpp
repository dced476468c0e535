/*
 * Gets position fixes and the app's location permission from GeoClue over D-Bus. One shared Link
 * owns the bus connection, the permission status and the cached "enabled" answer; each manager
 * drives its own client on it. A client goes from CreateClient through the property settings to
 * Start, then its Location objects are read and handed to the delegate. Apart from the connection
 * setup and the enabled check, calls are asynchronous, and their answers arrive in the main
 * context of the calling thread. Nothing is locked, so the services and managers belong on one
 * thread that runs that context.
 */
#include "platform/desktop/system/DesktopLocation.h"

#include <gio/gio.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Console.h"

namespace twk::platform::desktop {

namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// The first check may have the bus start the service.
constexpr int kCheckTimeoutMs = 3000;
// Counted in microseconds of the monotonic clock, so a change of the wall clock neither shortens
// nor stretches the minute.
constexpr gint64 kRecheckDisabledUs = 60 * G_USEC_PER_SEC;

std::string errorText(GError* error) {
    if (!error) return "no answer";
    // Stripping edits the message in place: "GDBus.Error:org.freedesktop.DBus.Error.AccessDenied:
    // no" becomes "no". Domain and code stay, so the error can still be matched afterwards, and
    // the caller still owns it.
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    return error->message;
}

// Runs `task` from the thread's main context, after what runs now has returned.
void later(std::function<void()> task) {
    GSource* source = g_idle_source_new();
    // The source owns the heap copy of the task; its destroy notification deletes it after the
    // single run, or unrun if the context goes first.
    g_source_set_callback(
        source,
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    // A null thread default means the global context, which attaching accepts. The context takes
    // its own reference, hence the unref that follows.
    g_source_attach(source, g_main_context_get_thread_default());
    g_source_unref(source);
}

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// A position from the properties of a GeoClue Location object. GeoClue marks
// an unknown altitude with the lowest double and an unknown heading or speed
// with -1; it gives no vertical accuracy.
std::optional<Location> locationFrom(GVariant* properties) {
    Location fix;
    // Latitude and longitude are the only required properties. A lookup also fails when the type
    // is not a double, so a mistyped value counts as missing.
    if (!g_variant_lookup(properties, "Latitude", "d", &fix.latitude) ||
        !g_variant_lookup(properties, "Longitude", "d", &fix.longitude) || !std::isfinite(fix.latitude) ||
        !std::isfinite(fix.longitude))
        return std::nullopt;
    // Reused by the lookups below; each tests the lookup first, so a value left by an earlier
    // property is never taken for a missing one.
    double value = -1;
    // Negative and NaN values fail the comparison and infinity is caught by finiteOr, so each of
    // them ends as -1, meaning unknown.
    fix.horizontalAccuracy =
        g_variant_lookup(properties, "Accuracy", "d", &value) && value >= 0 ? finiteOr(value, -1) : -1;
    fix.altitude = 0;
    fix.verticalAccuracy = -1;
    // Half the lowest double is the limit, so the "unknown" marker is caught without an exact
    // comparison, while real heights below sea level such as -400 pass.
    if (g_variant_lookup(properties, "Altitude", "d", &value) && std::isfinite(value) && value > -DBL_MAX / 2)
        fix.altitude = value;
    fix.course = g_variant_lookup(properties, "Heading", "d", &value) && value >= 0 ? finiteOr(value, -1) : -1;
    fix.speed = g_variant_lookup(properties, "Speed", "d", &value) && value >= 0 ? finiteOr(value, -1) : -1;
    guint64 seconds = 0, micros = 0;
    // Seconds and microseconds since the epoch: (1700000000, 500000) gives 1700000000.5. Without a
    // usable stamp the fix is dated now.
    if (g_variant_lookup(properties, "Timestamp", "(tt)", &seconds, &micros) && seconds > 0)
        fix.timestamp = static_cast<double>(seconds) + static_cast<double>(micros) / 1e6;
    else fix.timestamp = static_cast<double>(g_get_real_time()) / 1e6;
    return fix;
}

}  // namespace

// What the services and their managers share: the bus, the app's permission
// and the answer to "enabled".
struct GeoClueLocationServices::Link {
    explicit Link(Options o) : options(std::move(o)) {}
    ~Link() {
        if (!connection) return;
        // The service drops the clients of a peer that leaves.
        g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
        g_object_unref(connection);
    }
    // The connection is a raw reference released in the destructor; a copy would release it twice.
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // A line for the console, said again only when it changes.
    void tell(const std::string& line) {
        // Compared with the last line only: A, A, B, A is logged as A, B, A.
        if (line == told) return;
        told = line;
        if (options.console) options.console->log("Location: " + line);
    }

    // The connection, made on first use. A connection of its own, so that the
    // bus going away does not end the app (the shared one exits then).
    GDBusConnection* bus() {
        // A failed attempt leaves this null, so the next call tries again. Both steps below block
        // the caller.
        if (connection) return connection;
        GError* error = nullptr;
        std::string address = options.busAddress;
        if (address.empty()) {
            if (gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error)) {
                address = system;
                g_free(system);
            }
        }
        // With no address the error from the lookup above is still set and is the one reported;
        // the connection attempt, which needs an empty error, is then skipped.
        if (!address.empty())
            connection = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
        if (!connection) tell("no bus reaches a location service (" + errorText(error) + ")");
        g_clear_error(&error);
        return connection;
    }

    bool enabled() {
        const gint64 now = g_get_monotonic_time();
        // A yes is kept for the life of the link, a no for a minute. After a no at second 10, a
        // question at second 40 gets the stored no, and one at second 75 asks the service again.
        if (answer && (*answer || now - answeredAt < kRecheckDisabledUs)) return *answer;
        // Taken before the check, which can itself block for up to kCheckTimeoutMs.
        answeredAt = now;
        answer = serviceReady();
        return *answer;
    }

    bool serviceReady() {
        GDBusConnection* c = bus();
        if (!c) return false;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            c, kService, kManagerPath, kProperties, "Get",
            g_variant_new("(ss)", kManagerInterface, "AvailableAccuracyLevel"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, kCheckTimeoutMs, nullptr, &error);
        if (!reply) {
            tell("no location service answers (" + errorText(error) +
                 "); pages are told location services are disabled");
            g_error_free(error);
            return false;
        }
        GVariant* value = nullptr;
        // Unpacking "v" hands over a new reference, so value and reply are both released. A value
        // of another type than uint32 counts as level 0, that is, no source.
        g_variant_get(reply, "(v)", &value);
        const guint32 level = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : 0;
        g_variant_unref(value);
        g_variant_unref(reply);
        if (level == 0) {
            tell("the location service has no position source; pages are told location services are disabled");
            return false;
        }
        tell("the location service is on");
        return true;
    }

    Options options;
    GDBusConnection* connection = nullptr;
    // Shared by the managers: one client's start or refusal settles it for the others. It is not
    // stored, so each new link begins undetermined.
    LocationAuthorizationStatus status = LocationAuthorizationStatus::notDetermined;
    // Unset until the first check, which is how enabled() tells "not asked yet" from a stored no.
    std::optional<bool> answer;
    gint64 answeredAt = 0;
    std::string told;
};

namespace {

using Link = GeoClueLocationServices::Link;

// One GeoClue client at a time: made when permission or positions are asked
// for, released when updates stop or the manager goes.
class GeoClueLocationManager final : public LocationManager,
                                     public std::enable_shared_from_this<GeoClueLocationManager> {
public:
    explicit GeoClueLocationManager(std::shared_ptr<Link> link) : link_(std::move(link)) {}
    ~GeoClueLocationManager() override { release(); }
    GeoClueLocationManager(const GeoClueLocationManager&) = delete;
    GeoClueLocationManager& operator=(const GeoClueLocationManager&) = delete;

    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) override { delegate_ = std::move(delegate); }

    // Starting a client is where GeoClue's agent decides (and may ask the user).
    void requestWhenInUseAuthorization() override {
        // Once the status is settled nothing is asked and the delegate hears nothing.
        if (link_->status != LocationAuthorizationStatus::notDetermined) return;
        asking_ = true;
        makeClient("CreateClient");
    }

    void startUpdatingLocation() override {
        // Set before the state is looked at: if a client is already being made, makeClient does
        // nothing, and onClient and onStarted find the wish here.
        wanted_ = true;
        // A listener added while running hears the last fix at once: GeoClue
        // reports again only when the position moves.
        if (state_ == State::running) {
            if (fix_) repeatFix();
        } else {
            makeClient("CreateClient");
        }
    }

    void stopUpdatingLocation() override {
        wanted_ = false;
        // A client still being made is let go when its answer comes.
        if (state_ == State::running) release();
    }

private:
    // "making" lasts from the create call until Start is answered; "running" means that Start
    // succeeded.
    enum class State { idle, making, running };
    using Reply = void (GeoClueLocationManager::*)(GVariant* reply, GError* error);

    // Travels with one call and is freed in finished(), whether or not the manager still exists.
    struct Pending {
        std::weak_ptr<GeoClueLocationManager> self;
        Reply onReply;
    };

    // Common end of the calls that want an answer. The locked pointer keeps the manager alive
    // through the handler even if the delegate drops it there. Reply and error are freed here, so
    // handlers must not free them and must copy any string they keep.
    static void finished(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (auto self = pending->self.lock()) {
            ((*self).*(pending->onReply))(reply, error);
        } else if (reply && pending->onReply == &GeoClueLocationManager::onClient) {
            // The manager went while its client was being made.
            const gchar* path = nullptr;
            // "&o" borrows the path from the reply, which therefore is released only after the
            // call below has packed it.
            g_variant_get(reply, "(&o)", &path);
            g_dbus_connection_call(G_DBUS_CONNECTION(source), kService, kManagerPath, kManagerInterface, "DeleteClient",
                                   g_variant_new("(o)", path), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                                   nullptr);
        }
        if (reply) g_variant_unref(reply);
        g_clear_error(&error);
    }

    void call(const std::string& path, const char* interface, const char* method, GVariant* arguments,
              const GVariantType* replyType, Reply onReply, int timeoutMs = -1) {
        // The call takes over the floating arguments, so callers never release them.
        g_dbus_connection_call(link_->connection, kService, path.c_str(), interface, method, arguments, replyType,
                               G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &GeoClueLocationManager::finished,
                               new Pending{weak_from_this(), onReply});
    }

    // A call whose answer nobody needs.
    void send(const std::string& path, const char* interface, const char* method, GVariant* arguments) {
        g_dbus_connection_call(link_->connection, kService, path.c_str(), interface, method, arguments, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }

    void makeClient(const char* method) {
        // Keeps the manager to one client: further requests while one is being made or runs are
        // served by that one.
        if (state_ != State::idle) return;
        if (!link_->bus()) return failLater("no location service is reachable");
        state_ = State::making;
        call(kManagerPath, kManagerInterface, method, nullptr, G_VARIANT_TYPE("(o)"),
             &GeoClueLocationManager::onClient);
    }

    void onClient(GVariant* reply, GError* error) {
        if (!reply) {
            // A service from before CreateClient has one client a connection.
            if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) && !fellBack_) {
                fellBack_ = true;
                // Back to idle first, or makeClient would take the failed attempt for one still
                // under way and return.
                state_ = State::idle;
                return makeClient("GetClient");
            }
            return refused(error);
        }
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        // Stored before the check below, because release() deletes only the client named here. If
        // updates were stopped meanwhile and no permission is awaited, the new client goes at
        // once.
        client_ = path;
        if (!wanted_ && !asking_) return release();
        // Subscribed before Start, so the first LocationUpdated cannot slip by. The subscription
        // owns the heap-held weak pointer and frees it once it is removed.
        subscription_ = g_dbus_connection_signal_subscribe(
            link_->connection, kService, kClientInterface, "LocationUpdated", client_.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &GeoClueLocationManager::locationUpdated,
            new std::weak_ptr<GeoClueLocationManager>(weak_from_this()),
            +[](gpointer data) { delete static_cast<std::weak_ptr<GeoClueLocationManager>*>(data); });
        // The service answers calls in order: both are set before it starts.
        const std::string& desktopId = link_->options.desktopId;
        send(client_, kProperties, "Set",
             g_variant_new("(ssv)", kClientInterface, "DesktopId", g_variant_new_string(desktopId.c_str())));
        send(client_, kProperties, "Set",
             g_variant_new("(ssv)", kClientInterface, "RequestedAccuracyLevel",
                           g_variant_new_uint32(GeoClueLocationServices::kRequestedAccuracyLevel)));
        // The agent may be asking the user: no time limit.
        call(client_, kClientInterface, "Start", nullptr, nullptr, &GeoClueLocationManager::onStarted, G_MAXINT);
    }

    void onStarted(GVariant* reply, GError* error) {
        if (!reply) return refused(error);
        state_ = State::running;
        // The delegate hears of the permission if it asked or if the status is news. Updates
        // started by a second manager after the first was authorized pass silently.
        const bool report = asking_ || link_->status != LocationAuthorizationStatus::authorizedWhenInUse;
        link_->status = LocationAuthorizationStatus::authorizedWhenInUse;
        // Cleared before the delegate is called, since it may call back into the manager.
        asking_ = false;
        if (auto delegate = delegate_.lock(); report && delegate)
            delegate->locationManagerDidChangeAuthorization(LocationAuthorizationStatus::authorizedWhenInUse);
        // The delegate may have started or stopped updates meanwhile.
        if (state_ != State::running) return;
        // A client made only to ask permission has done its work. If the delegate started updates
        // in the callback above, wanted_ is set by now and the same client goes on.
        if (!wanted_) return release();
        // A fix the service had before this client started.
        call(client_, kProperties, "Get", g_variant_new("(ss)", kClientInterface, "Location"), G_VARIANT_TYPE("(v)"),
             &GeoClueLocationManager::onCurrentLocation);
    }

    void onCurrentLocation(GVariant* reply, GError*) {
        if (!reply) return;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // The path is copied into fetch's string before the value is released.
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) fetch(g_variant_get_string(value, nullptr));
        g_variant_unref(value);
    }

    static void locationUpdated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer data) {
        auto self = static_cast<std::weak_ptr<GeoClueLocationManager>*>(data)->lock();
        // g_variant_get demands a matching type, so a signal of another shape is dropped first.
        if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)"))) return;
        const gchar *previous = nullptr, *current = nullptr;
        g_variant_get(parameters, "(&o&o)", &previous, &current);
        self->fetch(current);
    }

    // Reads the Location object at `path` once (the current fix and a
    // LocationUpdated right after the start often name the same one).
    void fetch(const std::string& path) {
        // "/" is the path that names no location yet. fixPath_ is set before the answer comes, so
        // a second notice of the same object is ignored while the first read is still under way.
        if (state_ != State::running || path == "/" || path == fixPath_) return;
        fixPath_ = path;
        call(path, kProperties, "GetAll", g_variant_new("(s)", kLocationInterface), G_VARIANT_TYPE("(a{sv})"),
             &GeoClueLocationManager::onFix);
    }

    void onFix(GVariant* reply, GError* error) {
        // An answer that arrives after release() must not bring back a fix that was just cleared.
        if (state_ != State::running) return;
        if (!reply) return link_->tell("a position could not be read (" + errorText(error) + ")");
        GVariant* properties = g_variant_get_child_value(reply, 0);
        const auto fix = locationFrom(properties);
        g_variant_unref(properties);
        if (!fix) return link_->tell("the location service sent a position without latitude and longitude");
        fix_ = fix;
        if (!wanted_) return;
        if (auto delegate = delegate_.lock()) delegate->locationManagerDidUpdateLocations({*fix});
    }

    void repeatFix() {
        // Deferred so that the delegate is not called from inside startUpdatingLocation. The
        // conditions are checked again because updates may have stopped in between; a newer fix
        // that came meanwhile is the one sent.
        later([weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || self->state_ != State::running || !self->wanted_ || !self->fix_) return;
            if (auto delegate = self->delegate_.lock()) delegate->locationManagerDidUpdateLocations({*self->fix_});
        });
    }

    void failLater(std::string text) {
        // Deferred like a repeated fix, so that the caller has returned before its delegate hears
        // of the failure. The state is still idle, so a later request tries the bus again.
        later([weak = weak_from_this(), text = std::move(text)] {
            auto self = weak.lock();
            if (!self) return;
            if (auto delegate = self->delegate_.lock()) delegate->locationManagerDidFailWithError({text});
        });
    }

    // Common end of a failed create or Start. Only an access-denied error settles the permission
    // as denied; after any other, such as a lost service, the status stays as it was and can be
    // asked for again.
    void refused(GError* error) {
        const bool denied = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED);
        const std::string text = errorText(error);
        // Read before asking_ is cleared, since a pure permission request would otherwise go
        // unanswered.
        const bool someoneAsked = asking_ || wanted_;
        asking_ = false;
        // Released before the delegate is told, so a delegate that tries again at once finds the
        // manager idle.
        release();
        if (denied) link_->status = LocationAuthorizationStatus::denied;
        link_->tell(std::string(denied ? "the location service refused the app (" : "the location service failed (") +
                    text + ")");
        auto delegate = delegate_.lock();
        if (!delegate || !someoneAsked) return;
        if (denied) delegate->locationManagerDidChangeAuthorization(LocationAuthorizationStatus::denied);
        else delegate->locationManagerDidFailWithError({text});
    }

    // Returns to idle from any state and does nothing on the bus when there is no client. wanted_
    // and asking_ are left to the callers. A client whose creation is still unanswered has no path
    // here; onClient or finished() disposes of it.
    void release() {
        if (subscription_) g_dbus_connection_signal_unsubscribe(link_->connection, subscription_);
        subscription_ = 0;
        if (!client_.empty()) {
            // Sent without waiting for an answer, as the destructor also comes through here.
            send(client_, kClientInterface, "Stop", nullptr);
            send(kManagerPath, kManagerInterface, "DeleteClient", g_variant_new("(o)", client_.c_str()));
        }
        client_.clear();
        fixPath_.clear();
        fix_.reset();
        state_ = State::idle;
    }

    std::shared_ptr<Link> link_;
    std::weak_ptr<LocationManagerDelegate> delegate_;
    State state_ = State::idle;
    bool asking_ = false;    // a permission request waits for the start's answer
    bool wanted_ = false;    // updates were started and not stopped
    bool fellBack_ = false;  // the service has no CreateClient
    std::string client_;     // the client's object path while there is one
    std::string fixPath_;    // the Location object last read
    std::optional<Location> fix_;
    guint subscription_ = 0;
};

}  // namespace

// Only stores the options: the bus is first reached by the enabled check or by a manager's
// request.
GeoClueLocationServices::GeoClueLocationServices(Options options) : link_(std::make_shared<Link>(std::move(options))) {}

GeoClueLocationServices::~GeoClueLocationServices() = default;

// Can block on the bus when no stored answer applies.
bool GeoClueLocationServices::locationServicesEnabled() const { return link_->enabled(); }

LocationAuthorizationStatus GeoClueLocationServices::authorizationStatus() const { return link_->status; }

std::shared_ptr<LocationManager> GeoClueLocationServices::makeLocationManager() {
    // The manager shares the link, so it keeps working after this object is gone.
    return std::make_shared<GeoClueLocationManager>(link_);
}

}  // namespace twk::platform::desktop
