/*
 * Matches posts to observers by name and sender, and calls their handlers. One mutex guards the
 * entries, the token counter and the hook. A post copies its targets and the hook under that mutex
 * and calls them after releasing it, so a handler may add or remove observers or post again. An
 * observer added during a post is not in the copy and first hears the next one.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

#include "platform/MainQueue.h"

namespace twk::platform {

ObserverToken NotificationCenter::addObserver(std::string name, NotificationHandler handler, const void* sender,
                                              MainQueue* queue) {
    std::lock_guard lock(mutex_);
    const ObserverToken token = next_++;
    entries_.push_back(
        {token, std::move(name), sender, queue, std::make_shared<NotificationHandler>(std::move(handler))});
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

bool NotificationCenter::isRegistered(ObserverToken token) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const std::string& name, nlohmann::json userInfo, const void* sender) {
    Notification note{name, std::move(userInfo), sender};
    std::vector<Entry> targets;
    std::function<void(const Notification&)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
        for (const auto& e : entries_) {
            // A null filter takes posts from any sender; a filter on A skips a post from B and one
            // with no sender.
            if (e.name == name && (e.sender == nullptr || e.sender == sender)) targets.push_back(e);
        }
    }
    if (hook) hook(note);
    for (const auto& e : targets) {
        if (!isRegistered(e.token)) continue;
        if (e.queue) {
            e.queue->async([this, e, note] {
                // Looked up again because the observer may be removed between scheduling and
                // running. The copied entry shares the handler, so it outlives its removal while
                // it runs.
                if (isRegistered(e.token)) (*e.handler)(note);
            });
        } else {
            (*e.handler)(note);
        }
    }
}

void NotificationCenter::setPostHook(std::function<void(const Notification&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; }));
}

}  // namespace twk::platform
