#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "ui/Binding.h"
#include "ui/Node.h"
#include "ui/Observable.h"
#include "ui/Values.h"

namespace twk::ui {

class Context;

// A screen or a piece of one. Its arguments are plain members (one Args
// struct); its body builds a Node tree from them and from what the Context
// gives (state, observed objects, environment, geometry). The body must not
// keep references into the Context beyond the call.
class View {
public:
    virtual ~View() = default;
    virtual Node body(Context& context) const = 0;
};

template <class V>
requires std::derived_from<std::remove_cvref_t<V>, View> Node::Node(V&& view)
    : kind_(NodeKind::view),
      payload_(ViewArgs{std::make_shared<const std::remove_cvref_t<V>>(std::forward<V>(view)),
                        typeid(std::remove_cvref_t<V>), &detail::typeName<std::remove_cvref_t<V>>()}) {}

namespace detail {

class Core;
struct Record;

struct SlotBase {
    virtual ~SlotBase() = default;
    std::weak_ptr<Core> owner;
    const std::type_info* type = nullptr;
};
template <class T>
struct Slot final : SlotBase {
    explicit Slot(T v) : value(std::move(v)) {}
    T value;
};

// Schedules the owner's rebuild (nothing once the owner is gone).
void invalidate(const std::weak_ptr<Core>& owner);

struct EnvFrame {
    const EnvFrame* parent = nullptr;
    const void* key = nullptr;
    const void* value = nullptr;
};

}  // namespace detail

// A view's state: lives while the view's identity stays in the tree, starts
// afresh when the identity returns. Writing schedules one rebuild (writing an
// equal value does nothing). Handles are cheap to copy and safe to keep in
// handlers; after the view has left the tree, writes go nowhere.
template <class T>
class State {
public:
    State() = default;
    explicit State(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}

    const T& get() const { return slot_->value; }
    const T& operator*() const { return slot_->value; }
    const T* operator->() const { return &slot_->value; }
    void set(T value) const {
        if constexpr (std::equality_comparable<T>) {
            if (slot_->value == value) return;
        }
        slot_->value = std::move(value);
        detail::invalidate(slot_->owner);
    }
    // Changes the value in place; always schedules a rebuild.
    template <class F>
    void modify(F&& change) const {
        change(slot_->value);
        detail::invalidate(slot_->owner);
    }
    Binding<T> binding() const {
        auto slot = slot_;
        return Binding<T>([slot] { return slot->value; }, [slot](T v) { State(slot).set(std::move(v)); });
    }

private:
    std::shared_ptr<detail::Slot<T>> slot_;
};

// What a body may ask of the runtime. One Context per view per rebuild.
class Context {
public:
    Context(detail::Core& core, detail::Record& record, const detail::EnvFrame* environment, Geometry geometry,
            const std::string& identity)
        : core_(core), record_(record), environment_(environment), geometry_(geometry), identity_(identity) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The state named `key` of this view; `initial` is used only when the view
    // enters the tree (later values of it are ignored, as for a state property).
    template <class T>
    State<T> state(std::string_view key, T initial) {
        auto& s = slot(key);
        if (!s) {
            auto fresh = std::make_shared<detail::Slot<T>>(std::move(initial));
            fresh->type = &typeid(T);
            fresh->owner = owner();
            s = fresh;
        } else if (*s->type != typeid(T)) {
            throw std::logic_error("state \"" + std::string(key) + "\" read with two types");
        }
        return State<T>(std::static_pointer_cast<detail::Slot<T>>(s));
    }

    // A text state from a literal is a std::string, not a pointer.
    State<std::string> state(std::string_view key, const char* initial) {
        return state<std::string>(key, std::string(initial));
    }

    // An object made once for the view's lifetime (`make` runs only when the
    // view enters the tree) and observed by it.
    template <class T, class Make>
    std::shared_ptr<T> stateObject(std::string_view key, Make make) {
        auto& s = slot(key);
        if (!s) {
            auto fresh = std::make_shared<detail::Slot<std::shared_ptr<T>>>(std::shared_ptr<T>(make()));
            fresh->type = &typeid(std::shared_ptr<T>);
            fresh->owner = owner();
            s = fresh;
        } else if (*s->type != typeid(std::shared_ptr<T>)) {
            throw std::logic_error("state object \"" + std::string(key) + "\" read with two types");
        }
        auto object = std::static_pointer_cast<detail::Slot<std::shared_ptr<T>>>(s)->value;
        if constexpr (std::derived_from<T, ObservableObject>) {
            if (object) observeObject(*object);
        }
        return object;
    }

    // Rebuilds this view whenever `object` sends a change notice.
    template <class T>
    requires std::derived_from<T, ObservableObject> T& observe(T& object) {
        observeObject(object);
        return object;
    }
    template <class T>
    requires std::derived_from<T, ObservableObject>
    const std::shared_ptr<T>& observe(const std::shared_ptr<T>& object) {
        if (object) observeObject(*object);
        return object;
    }

    // The value set by the nearest ancestor, or the key's default. The
    // reference is valid during this body call.
    template <class T>
    const T& environment(const EnvironmentKey<T>& key) const {
        const void* found = lookup(&key);
        return found ? *static_cast<const T*>(found) : key.defaultValue();
    }

    // The object of type T supplied by the nearest ancestor (null when none);
    // observed by this view.
    template <class T>
    std::shared_ptr<T> environmentObject() {
        const void* found = lookup(&detail::typeTag<T>);
        if (!found) return nullptr;
        auto object = std::static_pointer_cast<T>(*static_cast<const std::shared_ptr<void>*>(found));
        if constexpr (std::derived_from<T, ObservableObject>) observeObject(*object);
        return object;
    }

    // The area offered to this view: size and safe-area insets.
    const Geometry& geometry() const { return geometry_; }
    const std::string& identity() const { return identity_; }

private:
    std::shared_ptr<detail::SlotBase>& slot(std::string_view key);
    std::weak_ptr<detail::Core> owner() const;
    void observeObject(const ObservableObject& object);
    const void* lookup(const void* key) const;

    detail::Core& core_;
    detail::Record& record_;
    const detail::EnvFrame* environment_;
    Geometry geometry_;
    const std::string& identity_;
};

// Runs `changes` as one transaction: the rebuild they cause records
// `animation` (Runtime::lastAnimation), which a host animates with.
void withAnimation(const Animation& animation, const std::function<void()>& changes);

}  // namespace twk::ui
