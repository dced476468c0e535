#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace twk::platform {

class MainQueue;

struct Notification {
    std::string name;
    nlohmann::json userInfo = nlohmann::json::object();
    const void* sender = nullptr;
};

using ObserverToken = std::uint64_t;
using NotificationHandler = std::function<void(const Notification&)>;

// The in-process notification centre. Delivery is synchronous on the posting
// thread, in the order observers were added, unless an observer names a queue:
// then its handler is scheduled there. An observer with a sender filter only
// sees posts from that sender. Removing an observer during a post stops it
// from being called later in that post.
class NotificationCenter {
public:
    ObserverToken addObserver(std::string name, NotificationHandler handler, const void* sender = nullptr,
                              MainQueue* queue = nullptr);
    void removeObserver(ObserverToken token);
    void post(const std::string& name, nlohmann::json userInfo = nlohmann::json::object(),
              const void* sender = nullptr);

    // Sees every post before the observers do (the scenario runner prints posts).
    void setPostHook(std::function<void(const Notification&)> hook);
    std::size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        ObserverToken token;
        std::string name;
        const void* sender;
        MainQueue* queue;
        std::shared_ptr<NotificationHandler> handler;
    };
    bool isRegistered(ObserverToken token) const;

    mutable std::recursive_mutex mutex_;
    std::vector<Entry> entries_;
    ObserverToken next_ = 1;
    std::function<void(const Notification&)> hook_;
};

}  // namespace twk::platform
