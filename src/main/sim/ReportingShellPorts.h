#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ShortcutsPort.h"
#include "platform/UserNotifications.h"
#include "platform/headless/ShellDoubles.h"
#include "sim/SimOutput.h"

namespace twk::sim {

// The names of the set bits of a notification option set, in bit order.
nlohmann::json authorizationOptionNames(unsigned options);
nlohmann::json presentationOptionNames(unsigned options);

// Prints the authorisation request and the presentation the delegate chose for
// a notification that arrives while the app is in front.
class ReportingUserNotifications final : public platform::UserNotificationCenter {
public:
    ReportingUserNotifications(SimOutput& out, std::shared_ptr<platform::headless::FakeUserNotificationCenter> inner)
        : out_(out), inner_(std::move(inner)) {}
    void requestAuthorization(unsigned options, AuthorizationCompletion completion) override;
    void setDelegate(std::weak_ptr<platform::UserNotificationCenterDelegate> delegate) override {
        inner_->setDelegate(std::move(delegate));
    }
    void deliver(const platform::NotificationContent& content) override;
    platform::headless::FakeUserNotificationCenter& inner() { return *inner_; }

private:
    SimOutput& out_;
    std::shared_ptr<platform::headless::FakeUserNotificationCenter> inner_;
};

class ReportingRemoteNotifications final : public platform::RemoteNotifications {
public:
    ReportingRemoteNotifications(SimOutput& out, std::shared_ptr<platform::headless::FakeRemoteNotifications> inner)
        : out_(out), inner_(std::move(inner)) {}
    void registerForRemoteNotifications(TokenHandler onToken, FailureHandler onFailure) override;

private:
    SimOutput& out_;
    std::shared_ptr<platform::headless::FakeRemoteNotifications> inner_;
};

// Prints each replacement of the installed quick actions.
class ReportingShortcuts final : public platform::ShortcutsPort {
public:
    ReportingShortcuts(SimOutput& out, std::shared_ptr<platform::headless::MemoryShortcuts> inner)
        : out_(out), inner_(std::move(inner)) {}
    std::vector<platform::ShortcutItem> shortcutItems() const override { return inner_->shortcutItems(); }
    void setShortcutItems(const std::vector<platform::ShortcutItem>& items) override;

private:
    SimOutput& out_;
    std::shared_ptr<platform::headless::MemoryShortcuts> inner_;
};

}  // namespace twk::sim
