#pragma once

#include <functional>
#include <vector>

namespace twk::platform {

enum class NotificationAuthorizationOption { alert, badge, sound, criticalAlert };

// The system's notification centre, as far as the app asks it for leave to
// notify the user.
class UserNotifications {
public:
    virtual ~UserNotifications() = default;
    // Asks for leave to notify with `options`; the system prompts at most once.
    // `completion` gets whether leave is granted, once, on a queue of the
    // system's choosing.
    virtual void requestAuthorization(std::vector<NotificationAuthorizationOption> options,
                                      std::function<void(bool granted)> completion) = 0;
};

}  // namespace twk::platform
