/*
 * Sends notifications through GApplication and brings the user's answers back to the delegate.
 * deliver gives a notification its own id, keeps its content in shown_ and sends it. A click
 * returns that id through an application action, while a closing returns the service's number,
 * which Watch translates back. Both routes end in respond, which takes the entry out of shown_, so
 * an id is answered at most once. Watch is shared with GDBus's thread and has a mutex; the
 * remaining state has none. attach has to run before clicks or closings can be reported.
 */
#include "platform/desktop/system/DesktopNotifications.h"

#include <gio/gio.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/desktop/GObjectPtr.h"
#include "platform/values/Characters.h"

namespace twk::platform::desktop {

namespace {
constexpr const char* kFdoName = "org.freedesktop.Notifications";
constexpr const char* kFdoPath = "/org/freedesktop/Notifications";
constexpr guint32 kClosedByUser = 2;
}  // namespace

// Matches the service's notification ids to ours: the connection's filter (on
// GDBus's own thread) sees each outgoing Notify call, in the order the
// notifications were sent, and the reply that carries the service's id.
struct GioUserNotifications::Watch {
    // Guards the three containers below, which filterMessage changes on GDBus's thread while
    // deliver, take and forget use them from elsewhere.
    std::mutex mutex;
    std::deque<std::string> awaitingCall;          // our ids, in send order
    std::map<guint32, std::string> awaitingReply;  // call serial -> our id
    std::map<guint32, std::string> byServiceId;    // the service's id -> our id
    // Goes with the watch, once GDBus no longer holds the filter's data.
    GObjectPtr<GDBusConnection> connection;
    guint filter = 0;
    guint closedSubscription = 0;

    // Follows one notification in two steps. An outgoing Notify with serial 57 moves the front of
    // awaitingCall to awaitingReply[57]; the reply to 57 carrying (12) then files that id under
    // byServiceId[12]. The message is returned unchanged, because a filter that returns null drops
    // it.
    static GDBusMessage* filterMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
        auto& watch = **static_cast<std::shared_ptr<Watch>*>(data);
        const auto type = g_dbus_message_get_message_type(message);
        std::lock_guard lock(watch.mutex);
        if (!incoming && type == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
            g_strcmp0(g_dbus_message_get_interface(message), kFdoName) == 0 &&
            g_strcmp0(g_dbus_message_get_member(message), "Notify") == 0 && !watch.awaitingCall.empty()) {
            watch.awaitingReply[g_dbus_message_get_serial(message)] = watch.awaitingCall.front();
            watch.awaitingCall.pop_front();
        } else if (incoming && type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            const auto it = watch.awaitingReply.find(g_dbus_message_get_reply_serial(message));
            GVariant* body = g_dbus_message_get_body(message);
            if (it != watch.awaitingReply.end()) {
                if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
                    guint32 serviceId = 0;
                    g_variant_get(body, "(u)", &serviceId);
                    watch.byServiceId[serviceId] = it->second;
                }
                watch.awaitingReply.erase(it);
            }
        } else if (incoming && type == G_DBUS_MESSAGE_TYPE_ERROR) {
            // A failed Notify has no service id to match, so its entry goes; erasing an unknown
            // serial does nothing.
            watch.awaitingReply.erase(g_dbus_message_get_reply_serial(message));
        }
        return message;
    }

    // Looks up and removes in one step under the lock. An id that was not matched to one of our
    // Notify calls gives nullopt.
    std::optional<std::string> take(guint32 serviceId) {
        std::lock_guard lock(mutex);
        const auto it = byServiceId.find(serviceId);
        if (it == byServiceId.end()) return std::nullopt;
        std::string id = it->second;
        byServiceId.erase(it);
        return id;
    }

    void forget(const std::string& id) {
        std::lock_guard lock(mutex);
        // The map is keyed by the service's id, so ours has to be searched for by value.
        std::erase_if(byServiceId, [&](const auto& entry) { return entry.second == id; });
    }
};

std::string notificationBodyMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is fine for UTF-8, whose multi-byte characters never contain these ASCII
    // values. Output is not read again, so "a & b" becomes "a &amp; b" and is escaped once.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

GioUserNotifications::GioUserNotifications(Options options) : options_(std::move(options)) {}

GioUserNotifications::~GioUserNotifications() {
    // Without a bus, attach leaves watch_ null, and there is no filter or subscription to undo.
    if (!watch_) return;
    if (watch_->closedSubscription)
        g_dbus_connection_signal_unsubscribe(watch_->connection.get(), watch_->closedSubscription);
    // The filter's data is freed by GDBus once no filter call can still use it.
    if (watch_->filter) g_dbus_connection_remove_filter(watch_->connection.get(), watch_->filter);
}

GDBusConnection* GioUserNotifications::connection() const {
    GApplication* app = options_.application ? options_.application() : nullptr;
    return app ? g_application_get_dbus_connection(app) : nullptr;
}

void GioUserNotifications::attach() {
    GApplication* app = options_.application ? options_.application() : nullptr;
    if (!app || watch_) return;
    // The action is declared with a string parameter, which lets the handler read the id without
    // checking its type.
    const auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kResponseAction, G_VARIANT_TYPE_STRING));
    g_signal_connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer self) {
                         static_cast<GioUserNotifications*>(self)->respond(g_variant_get_string(parameter, nullptr),
                                                                           kNotificationDefaultAction);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));

    GDBusConnection* bus = connection();
    if (!bus) return;
    watch_ = std::make_shared<Watch>();
    watch_->connection = GObjectPtr<GDBusConnection>::ref(bus);
    // The filter gets its own shared_ptr, so a call still running on GDBus's thread keeps the
    // watch alive after this object is gone. The connection then holds the watch and the watch the
    // connection, until the destructor removes the filter.
    watch_->filter = g_dbus_connection_add_filter(
        bus, &Watch::filterMessage, new std::shared_ptr<Watch>(watch_),
        +[](gpointer data) { delete static_cast<std::shared_ptr<Watch>*>(data); });
    // Unlike the filter, this callback runs on the main context of the thread that subscribed, so
    // it may use shown_ without a lock.
    watch_->closedSubscription = g_dbus_connection_signal_subscribe(
        bus, kFdoName, kFdoName, "NotificationClosed", kFdoPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer self) {
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
            guint32 serviceId = 0, reason = 0;
            g_variant_get(parameters, "(uu)", &serviceId, &reason);
            auto& notifications = *static_cast<GioUserNotifications*>(self);
            // The mapping is taken whatever the reason, since the service's id is finished. A
            // reason other than kClosedByUser tells the delegate nothing and leaves the entry in
            // shown_.
            const auto id = notifications.watch_->take(serviceId);
            if (id && reason == kClosedByUser) notifications.respond(*id, kNotificationDismissAction);
        },
        this, nullptr);
}

void GioUserNotifications::requestAuthorization(unsigned, AuthorizationCompletion completion) {
    // Decided at the time of the call, but reported through the queue, so the completion is not
    // called from inside this function.
    const bool granted = connection() != nullptr;
    if (!completion) return;
    options_.queue->async([completion = std::move(completion), granted] { completion(granted, std::nullopt); });
}

void GioUserNotifications::setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void GioUserNotifications::deliver(const NotificationContent& content) {
    // While the app is in front the delegate decides: without a delegate, or without the alert
    // option, the notification is dropped before it gets an id.
    if (options_.inFront && options_.inFront()) {
        auto delegate = delegate_.lock();
        const unsigned presentation = delegate ? delegate->willPresent(content) : 0;
        if (!(presentation & NotificationPresentationOption::alert)) return;
    }
    GApplication* app = options_.application ? options_.application() : nullptr;
    if (!app || !connection()) {
        // GLib would only print criticals and send nothing.
        if (!toldNoBus_ && options_.console)
            options_.console->log("Notifications: no session bus, so notifications are not shown");
        toldNoBus_ = true;
        return;
    }
    // Zero-padded, so the map's first entry is the oldest.
    char idText[32];
    // The first id is twk-000000000001. Unpadded, twk-10 would sort before twk-9 and the wrong
    // entry would be withdrawn below.
    std::snprintf(idText, sizeof idText, "twk-%012llu", ++next_);
    const std::string id = idText;
    // Makes room before the insert, so shown_ never holds more than kMaxShown entries: with 64
    // present, the oldest goes first.
    if (shown_.size() >= kMaxShown) {
        const std::string oldest = shown_.begin()->first;
        g_application_withdraw_notification(app, oldest.c_str());
        if (watch_) watch_->forget(oldest);
        shown_.erase(shown_.begin());
    }
    // Title and body come from a push server. The title is the protocol's
    // summary, plain text; the body is read as markup by services that render
    // it, where a tag would be a link or an image the app never vetted.
    const std::string title = isolatedForDisplay(content.title);
    const auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(title.c_str()));
    if (!content.body.empty())
        g_notification_set_body(notification.get(), notificationBodyMarkup(isolatedForDisplay(content.body)).c_str());
    if (!options_.icon.empty()) {
        const auto icon = options_.icon.front() == '/'
                              ? GObjectPtr<GIcon>::adopt(g_file_icon_new(
                                    GObjectPtr<GFile>::adopt(g_file_new_for_path(options_.icon.c_str())).get()))
                              : GObjectPtr<GIcon>::adopt(g_themed_icon_new(options_.icon.c_str()));
        g_notification_set_icon(notification.get(), icon.get());
    }
    // Actions in the application's map are addressed with the "app." prefix, though attach adds
    // this one without it.
    const std::string action = std::string("app.") + kResponseAction;
    g_notification_set_default_action_and_target(notification.get(), action.c_str(), "s", id.c_str());
    shown_[id] = content;
    if (watch_) {
        // The id must be queued before the send, or the filter could see the Notify call with
        // nothing to pair it with.
        std::lock_guard lock(watch_->mutex);
        watch_->awaitingCall.push_back(id);
        // Another notification backend sends no Notify calls: keep the queue short.
        if (watch_->awaitingCall.size() > kMaxShown) watch_->awaitingCall.pop_front();
    }
    g_application_send_notification(app, id.c_str(), notification.get());
}

void GioUserNotifications::respond(const std::string& id, const char* action) {
    const auto it = shown_.find(id);
    if (it == shown_.end()) return;  // answered already, or not ours
    NotificationContent content = std::move(it->second);
    // Erased before the delegate is called, so a second answer for the same id, even one arriving
    // during that call, stops at the lookup above.
    shown_.erase(it);
    if (watch_) watch_->forget(id);
    if (auto delegate = delegate_.lock()) delegate->didReceive({std::move(content), action});
}

void NoPushRemoteNotifications::registerForRemoteNotifications(TokenHandler, FailureHandler) {
    // exchange returns the old value, so one caller alone logs, even with several threads. Neither
    // handler is called.
    if (!told_.exchange(true) && console_)
        console_->log("Remote notifications: no push service reaches this desktop app; no device token will come");
}

}  // namespace twk::platform::desktop
