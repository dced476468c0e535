/*
 * Stores the requested options, then queues the reply.
 */
#include "platform/headless/NotificationDoubles.h"

namespace twk::platform::headless {

void RecordingUserNotifications::requestAuthorization(std::vector<NotificationAuthorizationOption> options,
                                                      std::function<void(bool)> completion) {
    requests.push_back(std::move(options));
    // The answer is fixed now: changing `granted` before the queue runs does not alter it. A null
    // completion queues nothing.
    if (completion) queue_->async([completion, answer = granted] { completion(answer); });
}

}  // namespace twk::platform::headless
