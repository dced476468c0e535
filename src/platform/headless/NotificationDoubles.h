/*
 * Stands in for the user's answer to an authorization prompt: what was asked is kept for reading,
 * and the reply is handed to the queue.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/MainQueue.h"
#include "platform/UserNotifications.h"

namespace twk::platform::headless {

// Records every authorization request and answers `granted` on the main queue.
class RecordingUserNotifications final : public UserNotifications {
public:
    explicit RecordingUserNotifications(std::shared_ptr<MainQueue> queue) : queue_(std::move(queue)) {}
    void requestAuthorization(std::vector<NotificationAuthorizationOption> options,
                              std::function<void(bool)> completion) override;

    std::vector<std::vector<NotificationAuthorizationOption>> requests;
    bool granted = true;

private:
    // Shared ownership keeps the queue alive as long as this object.
    std::shared_ptr<MainQueue> queue_;
};

}  // namespace twk::platform::headless
