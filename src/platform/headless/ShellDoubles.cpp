/*
 * Requests and registrations are recorded and their callbacks parked, so nothing is answered until
 * a test calls the matching answer method. Authorisation completions queue up and are answered in
 * order, while a push registration replaces the one before it. The notification delegate is held
 * weakly and locked for each use.
 */
#include "platform/headless/ShellDoubles.h"

namespace twk::platform::headless {

void FakeUserNotificationCenter::requestAuthorization(unsigned options, AuthorizationCompletion completion) {
    authorizationRequests.push_back(options);
    open_.push_back(std::move(completion));
}

void FakeUserNotificationCenter::setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void FakeUserNotificationCenter::deliver(const NotificationContent& content) {
    unsigned options = NotificationPresentationOption::alert | NotificationPresentationOption::badge |
                       NotificationPresentationOption::sound;
    // When in front with no live delegate, options become 0, yet the notification is still
    // recorded in `presented`.
    if (inFront) {
        auto delegate = delegate_.lock();
        options = delegate ? delegate->willPresent(content) : 0;
    }
    presented.push_back({content, options});
}

bool FakeUserNotificationCenter::answerAuthorization(bool granted) {
    if (open_.empty()) return false;
    // Taken off the queue before it runs, so a completion that requests authorisation again can
    // append to `open_` without disturbing this call.
    auto completion = std::move(open_.front());
    open_.erase(open_.begin());
    if (completion) completion(granted, std::nullopt);
    return true;
}

bool FakeUserNotificationCenter::respond(const NotificationContent& content, const std::string& actionIdentifier) {
    auto delegate = delegate_.lock();
    if (!delegate) return false;
    delegate->didReceive({content, actionIdentifier});
    return true;
}

void FakeRemoteNotifications::registerForRemoteNotifications(TokenHandler onToken, FailureHandler onFailure) {
    ++registrations;
    onToken_ = std::move(onToken);
    onFailure_ = std::move(onFailure);
}

bool FakeRemoteNotifications::deliverToken(const std::vector<std::uint8_t>& token) {
    // The handler stays set after a delivery, so one registration can receive several tokens.
    if (!onToken_) return false;
    onToken_(token);
    return true;
}

bool FakeRemoteNotifications::fail(const std::string& error) {
    if (!onFailure_) return false;
    onFailure_(error);
    return true;
}

}  // namespace twk::platform::headless
