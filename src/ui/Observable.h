#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ui/Binding.h"

namespace twk::ui {

// Base of every observable object (a view model, a service that screens watch).
// A change notice goes to every subscriber; the view runtime subscribes for each
// view that observes the object and rebuilds on the notice. Objects are not
// copyable: their published properties point back at them.
class ObservableObject {
    struct Hub;

public:
    // Keeps one subscription alive; dropping it unsubscribes. Safe to outlive
    // the object.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription();
        const void* key() const { return hub_.get(); }

    private:
        friend class ObservableObject;
        Subscription(std::shared_ptr<Hub> hub, std::uint64_t id) : hub_(std::move(hub)), id_(id) {}
        void reset();
        std::shared_ptr<Hub> hub_;
        std::uint64_t id_ = 0;
    };

    ObservableObject();
    virtual ~ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;

    // Sends the change notice to every subscriber, synchronously.
    void objectWillChange() const;
    Subscription subscribe(std::function<void()> onChange) const;
    std::size_t subscriberCount() const;
    // Stable while any subscription to this object lives.
    const void* observationKey() const { return hub_.get(); }

private:
    std::shared_ptr<Hub> hub_;
};

// A property of an observable object whose every assignment sends the owner's
// change notice (also when the value is equal: the notice is what rebuilds).
// Main thread only, like the views that read it.
template <class T>
class Published {
public:
    explicit Published(ObservableObject& owner, T initial = T{}) : owner_(owner), value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    void set(T value) {
        value_ = std::move(value);
        owner_.objectWillChange();
    }
    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }

private:
    ObservableObject& owner_;
    T value_;
};

// A binding to a published property that keeps its object alive.
template <class O, class T>
Binding<T> bind(std::shared_ptr<O> object, Published<T> O::*member) {
    return Binding<T>([object, member] { return ((*object).*member).get(); },
                      [object, member](T value) { ((*object).*member).set(std::move(value)); });
}

}  // namespace twk::ui
