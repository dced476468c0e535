#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/TarnwickConfigData.h"
#include "platform/ShortcutsPort.h"
#include "platform/UserNotifications.h"

namespace twk::app {

// Interface-orientation masks.
namespace InterfaceOrientationMask {
inline constexpr unsigned portrait = 2;
inline constexpr unsigned portraitUpsideDown = 4;
inline constexpr unsigned landscapeRight = 8;
inline constexpr unsigned landscapeLeft = 16;
inline constexpr unsigned landscape = landscapeLeft | landscapeRight;       // 24
inline constexpr unsigned all = portrait | portraitUpsideDown | landscape;  // 30
}  // namespace InterfaceOrientationMask

// The orientations the app supports for a configured orientation: portrait 2,
// landscape 24 (both sides), all or none 30.
unsigned getDefaultScreenOrientation(std::optional<core::OrientationType> orientation);

// What the app reads from a push payload. A key that is missing or of another
// type counts as missing: the texts are then empty and the chat flag false.
struct NotificationPayload {
    std::string imageUrl;  // "fcm_options"."image", else "att"."id"
    std::string deepLink;  // "deepLink", else "custom"."u"
    bool fromMurmel = false;
    friend bool operator==(const NotificationPayload&, const NotificationPayload&) = default;
};
NotificationPayload readNotificationPayload(const nlohmann::json& userInfo);

// A notification content from a push payload file: the title and body of
// "aps"."alert" (an alert that is a text is the body), else the payload's own
// "title" and "body"; the payload is the user info.
platform::NotificationContent notificationContentFromPayload(const nlohmann::json& payload, std::string identifier);

// The inbox record of one answered notification (its id and date are the store's).
struct AnsweredNotification {
    std::string title;
    std::string body;
    std::string imageUrl;
    std::string deepLink;
    friend bool operator==(const AnsweredNotification&, const AnsweredNotification&) = default;
};

// `url` with the first occurrence of the configured custom scheme and "."
// removed (text before and after kept); none when no custom scheme is
// configured or the text does not contain it.
std::optional<std::string> removingCustomScheme(const std::string& url);

// A URL from outside the app (opened URL, universal link, notification, inbox
// row, quick action) on its way into the main web view: an app-scheme link goes
// to the scheme handler, a custom-scheme link goes on without its prefix, a
// tel:, mailto: or sms: link goes to the system opener, an http or https URL
// is handed to `load`; anything else (javascript:, file:, data:, ...) is
// dropped with one console line.
void routeOutsideUrl(const std::string& url, const std::function<void(const std::string&)>& load);
// Why routeOutsideUrl drops `url`, as openedUrlRefusal says it, or why the
// scheme handler it goes to does nothing with it (TwkSchemeHandler::refusal);
// none when it takes it somewhere.
std::optional<std::string> outsideUrlRefusal(const std::string& url);

// The application delegate: push authorisation and registration, the answers
// to notifications, opened URLs, universal links, quick actions and the
// supported orientations. Everything it learns goes to the core.
class AppDelegate final : public platform::UserNotificationCenterDelegate,
                          public std::enable_shared_from_this<AppDelegate> {
public:
    // The presentation of a notification that arrives while the app is in
    // front: alert, badge and sound.
    static constexpr unsigned kForegroundPresentationOptions = platform::NotificationPresentationOption::alert |
                                                               platform::NotificationPresentationOption::badge |
                                                               platform::NotificationPresentationOption::sound;
    // Alert, badge, sound and critical alert.
    static constexpr unsigned kAuthorizationOptions =
        platform::NotificationAuthorizationOption::alert | platform::NotificationAuthorizationOption::badge |
        platform::NotificationAuthorizationOption::sound | platform::NotificationAuthorizationOption::criticalAlert;

    // `storeNotification` is where every answered notification is stored
    // (the inbox's store); none keeps nothing.
    explicit AppDelegate(std::function<void(const AnsweredNotification&)> storeNotification)
        : storeNotification_(std::move(storeNotification)) {}

    // Launch: asks for notification authorisation when a push-service id is
    // configured, not empty, and the opt-out is not true. The answer is not used.
    void requestNotificationAuthorizationIfConfigured();
    // Launch: becomes the notification centre's delegate.
    void becomeNotificationDelegate();
    // Launch: registers for remote notifications, once per process.
    void registerForRemoteNotifications();

    void didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& token);
    void didFailToRegisterForRemoteNotifications();
    void applicationDidBecomeActive();

    unsigned willPresent(const platform::NotificationContent& content) override;
    void didReceive(const platform::NotificationResponse& response) override;

    // An opened URL: a custom-scheme link goes to the core without its prefix;
    // anything else is dropped. Always true.
    bool open(const std::string& url);
    // A universal link: its web page URL goes to the core whole. Always true.
    bool continueUserActivity(const std::optional<std::string>& webpageUrl);
    // A URL another program handed to the app (a second instance, the handler
    // of the app's schemes), delivered as the platform delivers it: a link of
    // the configured custom scheme to `open`, a web page (http, https) to
    // `continueUserActivity`. False for any other URL (the app's own scheme, a
    // phone link, ...), which the root scene takes whole.
    bool deliverOpenedUrl(const std::string& url);
    // Computes the mask from the configuration, keeps it in
    // appServices().orientationLock and answers it.
    unsigned supportedInterfaceOrientations();
    // A chosen quick action; true when a configured entry with a URL matched.
    bool performActionFor(const platform::ShortcutItem& item);

private:
    std::function<void(const AnsweredNotification&)> storeNotification_;
    bool registered_ = false;
};

}  // namespace twk::app
