#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace twk::platform {

// Bits of the authorisation a notification request asks for.
namespace NotificationAuthorizationOption {
inline constexpr unsigned badge = 1;
inline constexpr unsigned sound = 2;
inline constexpr unsigned alert = 4;
inline constexpr unsigned carPlay = 8;
inline constexpr unsigned criticalAlert = 16;
}  // namespace NotificationAuthorizationOption

// Bits of how a notification that arrives while the app is in front is shown.
namespace NotificationPresentationOption {
inline constexpr unsigned badge = 1;
inline constexpr unsigned sound = 2;
inline constexpr unsigned alert = 4;
}  // namespace NotificationPresentationOption

// The action identifiers of a tap on the notification itself and of a
// notification the user closed.
inline constexpr const char* kNotificationDefaultAction = "default";
inline constexpr const char* kNotificationDismissAction = "dismiss";

// One delivered notification: what is shown and the payload it came with.
struct NotificationContent {
    std::string identifier;
    std::string title;
    std::string body;
    nlohmann::json userInfo = nlohmann::json::object();
};

// The user's answer to a delivered notification.
struct NotificationResponse {
    NotificationContent content;
    std::string actionIdentifier;
};

// Told about notifications on the main queue.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // A notification arrives while the app is in front: how to show it
    // (NotificationPresentationOption bits; 0 shows nothing).
    virtual unsigned willPresent(const NotificationContent& content) = 0;
    // The user answered a shown notification.
    virtual void didReceive(const NotificationResponse& response) = 0;
};

// The system's notification centre.
class UserNotificationCenter {
public:
    using AuthorizationCompletion = std::function<void(bool granted, std::optional<std::string> error)>;

    virtual ~UserNotificationCenter() = default;

    // Asks the user to allow notifications with `options`
    // (NotificationAuthorizationOption bits). The answer comes once, on a queue
    // of the system's choosing.
    virtual void requestAuthorization(unsigned options, AuthorizationCompletion completion) = 0;
    // The one delegate; held weakly.
    virtual void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) = 0;
    // A notification arrives: shown as the delegate says while the app is in
    // front, shown as it is otherwise; the user's answer goes to the delegate.
    virtual void deliver(const NotificationContent& content) = 0;
};

// Registration with the push service for a device token.
class RemoteNotifications {
public:
    using TokenHandler = std::function<void(const std::vector<std::uint8_t>& token)>;
    using FailureHandler = std::function<void(const std::string& error)>;

    virtual ~RemoteNotifications() = default;

    // Asks for a device token. Exactly one of the handlers is called later on
    // the main queue, or neither when no push service answers.
    virtual void registerForRemoteNotifications(TokenHandler onToken, FailureHandler onFailure) = 0;
};

}  // namespace twk::platform
