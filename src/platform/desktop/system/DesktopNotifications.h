#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Console.h"
#include "platform/MainQueue.h"
#include "platform/UserNotifications.h"

typedef struct _GApplication GApplication;
typedef struct _GDBusConnection GDBusConnection;

namespace twk::platform::desktop {

// Notifications through GNotification (the desktop's notification service).
// Title and body go out with their direction controls taken out and
// right-to-left text isolated; the body is escaped for body markup.
// A click on a notification comes back as the default action; a notification
// the user closed comes back as the dismiss action (told by the freedesktop
// service's NotificationClosed, matched to the Notify call that showed it).
// Without a session bus nothing is shown and one line says so. The service
// names the app by the process's application name (g_set_application_name)
// and its desktop entry by the application id; each notification carries the
// app's icon.
class GioUserNotifications final : public UserNotificationCenter {
public:
    struct Options {
        std::function<GApplication*()> application;
        std::function<bool()> inFront;  // whether the app's window is the active one
        std::shared_ptr<MainQueue> queue;
        std::shared_ptr<Console> console;
        std::string icon{};  // a theme icon name or an absolute file; empty: none
    };
    // The application action a click activates, with the notification's id.
    static constexpr const char* kResponseAction = "twk-notification-response";
    // Notifications kept for an answer; older ones are withdrawn.
    static constexpr std::size_t kMaxShown = 64;

    explicit GioUserNotifications(Options options);
    ~GioUserNotifications() override;
    GioUserNotifications(const GioUserNotifications&) = delete;
    GioUserNotifications& operator=(const GioUserNotifications&) = delete;

    // Adds the click action to the application and watches the notification
    // service's closings. Call once, after the application is registered.
    void attach();

    // The desktop asks no one: granted exactly when notifications can be sent.
    void requestAuthorization(unsigned options, AuthorizationCompletion completion) override;
    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) override;
    void deliver(const NotificationContent& content) override;

private:
    struct Watch;
    GDBusConnection* connection() const;
    void respond(const std::string& id, const char* action);

    Options options_;
    std::weak_ptr<UserNotificationCenterDelegate> delegate_;
    std::map<std::string, NotificationContent> shown_;
    std::shared_ptr<Watch> watch_;
    unsigned long long next_ = 0;
    bool toldNoBus_ = false;
};

// `text` for the body of a freedesktop notification, which services that
// render markup read as markup: "&", "<" and ">" become entities, so the text
// shows as written and no tag in it becomes a link or an image.
std::string notificationBodyMarkup(std::string_view text);

// No push service reaches a desktop app: registration says so once and no
// token ever comes.
class NoPushRemoteNotifications final : public RemoteNotifications {
public:
    explicit NoPushRemoteNotifications(std::shared_ptr<Console> console) : console_(std::move(console)) {}
    void registerForRemoteNotifications(TokenHandler onToken, FailureHandler onFailure) override;

private:
    std::shared_ptr<Console> console_;
    std::atomic<bool> told_{false};
};

}  // namespace twk::platform::desktop
