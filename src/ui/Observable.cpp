/*
 * Keeps the subscribers of an observable object in a shared, mutex-guarded hub and calls them when
 * the object changes. Each subscription holds the hub rather than the object, so it can
 * unsubscribe even after the object is gone.
 */
#include "ui/Observable.h"

#include <algorithm>

namespace twk::ui {

struct ObservableObject::Hub {
    mutable std::mutex mutex;
    std::uint64_t next = 1;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> subscribers;
};

ObservableObject::ObservableObject() : hub_(std::make_shared<Hub>()) {}

void ObservableObject::objectWillChange() const {
    std::vector<std::shared_ptr<std::function<void()>>> targets;
    {
        std::lock_guard lock(hub_->mutex);
        for (const auto& [id, fn] : hub_->subscribers) targets.push_back(fn);
    }
    // Called outside the lock, so a callback may subscribe or unsubscribe; one removed meanwhile
    // still runs this round, kept alive by its copied pointer.
    for (const auto& fn : targets) (*fn)();
}

ObservableObject::Subscription ObservableObject::subscribe(std::function<void()> onChange) const {
    std::lock_guard lock(hub_->mutex);
    const std::uint64_t id = hub_->next++;
    hub_->subscribers.emplace_back(id, std::make_shared<std::function<void()>>(std::move(onChange)));
    return Subscription(hub_, id);
}

std::size_t ObservableObject::subscriberCount() const {
    std::lock_guard lock(hub_->mutex);
    return hub_->subscribers.size();
}

void ObservableObject::Subscription::reset() {
    if (!hub_) return;
    {
        std::lock_guard lock(hub_->mutex);
        std::erase_if(hub_->subscribers, [this](const auto& s) { return s.first == id_; });
    }
    // Leaves the subscription empty, so a second reset, as from the destructor, does nothing.
    hub_.reset();
}

ObservableObject::Subscription& ObservableObject::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        hub_ = std::move(other.hub_);
        id_ = other.id_;
    }
    return *this;
}

ObservableObject::Subscription::~Subscription() { reset(); }

}  // namespace twk::ui
