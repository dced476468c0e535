#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ShortcutsPort.h"
#include "platform/UserNotifications.h"

namespace twk::platform::headless {

// A notification centre a test drives: it keeps the authorisation requests
// until answerAuthorization, asks the delegate how to present a notification
// delivered while `inFront`, and hands a test's answer to the delegate.
class FakeUserNotificationCenter final : public UserNotificationCenter {
public:
    struct Presented {
        NotificationContent content;
        unsigned options = 0;  // what the delegate asked for; all bits when not in front
    };

    void requestAuthorization(unsigned options, AuthorizationCompletion completion) override;
    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) override;
    void deliver(const NotificationContent& content) override;

    // Answers the oldest open authorisation request; false when none is open.
    bool answerAuthorization(bool granted);
    // The user's answer to a notification; false without a delegate.
    bool respond(const NotificationContent& content, const std::string& actionIdentifier);
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const { return delegate_.lock(); }

    bool inFront = true;
    std::vector<unsigned> authorizationRequests;  // the options of each request, in order
    std::vector<Presented> presented;

private:
    std::weak_ptr<UserNotificationCenterDelegate> delegate_;
    std::vector<AuthorizationCompletion> open_;
};

// A push service a test drives: registrations are counted and kept until a
// test delivers a token or a failure to the latest one.
class FakeRemoteNotifications final : public RemoteNotifications {
public:
    void registerForRemoteNotifications(TokenHandler onToken, FailureHandler onFailure) override;
    bool deliverToken(const std::vector<std::uint8_t>& token);
    bool fail(const std::string& error);
    int registrations = 0;

private:
    TokenHandler onToken_;
    FailureHandler onFailure_;
};

// Quick actions kept in memory; `writes` counts the replacements.
class MemoryShortcuts final : public ShortcutsPort {
public:
    std::vector<ShortcutItem> shortcutItems() const override { return items; }
    void setShortcutItems(const std::vector<ShortcutItem>& replacement) override {
        items = replacement;
        ++writes;
    }
    std::vector<ShortcutItem> items;
    int writes = 0;
};

}  // namespace twk::platform::headless
