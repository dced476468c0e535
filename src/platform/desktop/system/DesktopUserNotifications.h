#pragma once

#include <memory>

#include "platform/MainQueue.h"
#include "platform/UserNotifications.h"

namespace twk::platform::desktop {

// Linux desktops show an application's notifications without asking the user
// first: every request is granted, answered on the main queue.
class DesktopUserNotifications final : public UserNotifications {
public:
    explicit DesktopUserNotifications(std::shared_ptr<MainQueue> queue) : queue_(std::move(queue)) {}
    void requestAuthorization(std::vector<NotificationAuthorizationOption>,
                              std::function<void(bool)> completion) override {
        if (completion) queue_->async([completion] { completion(true); });
    }

private:
    std::shared_ptr<MainQueue> queue_;
};

}  // namespace twk::platform::desktop
