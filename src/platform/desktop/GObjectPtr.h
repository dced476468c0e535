#pragma once

#include <glib-object.h>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace twk::platform::desktop {

// Owns one reference to a GLib object (or one allocation of a boxed or plain
// GLib value) and gives it back when it goes: with g_object_unref by default,
// or with the `Free` function named for the type (g_free, g_error_free,
// g_bytes_unref, webkit_user_script_unref...). Move-only, so every reference
// has exactly one owner; handing it to a C call that takes ownership is
// release().
//
// adopt() takes over a reference the caller already owns (a new object, a
// return value marked "transfer full"); ref() takes a new one on an object
// someone else owns (a "transfer none" return), through `Ref`, which a type
// without references leaves out. A floating widget is adopted after
// g_object_ref_sink, which turns its floating reference into the owned one.
template <class T, auto Free = g_object_unref, auto Ref = g_object_ref>
class GObjectPtr {
public:
    GObjectPtr() = default;
    GObjectPtr(std::nullptr_t) {}
    ~GObjectPtr() { reset(); }

    GObjectPtr(GObjectPtr&& other) noexcept : ptr_(other.release()) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;

    static GObjectPtr adopt(T* ptr) { return GObjectPtr(ptr); }
    static GObjectPtr ref(T* ptr) requires(!std::is_null_pointer_v<decltype(Ref)>) {
        return GObjectPtr(ptr ? static_cast<T*>(Ref(ptr)) : nullptr);
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // Gives the reference up to the caller.
    [[nodiscard]] T* release() { return std::exchange(ptr_, nullptr); }
    // Drops the reference held and adopts `ptr`.
    void reset(T* ptr = nullptr) {
        if (T* old = std::exchange(ptr_, ptr)) Free(old);
    }
    // For a C call that hands a new reference back through a pointer
    // argument (a GError**, say): drops the one held and lets it fill the slot.
    T** out() {
        reset();
        return &ptr_;
    }

private:
    explicit GObjectPtr(T* ptr) : ptr_(ptr) {}
    T* ptr_ = nullptr;
};

// A value freed with `Free` that has no reference count to take.
template <class T, auto Free>
using GOwned = GObjectPtr<T, Free, nullptr>;

// A new reference that the copies of a callback share (std::function wants
// copies). The copy that answers takes it out (`auto owned = std::move(*held)`),
// so it goes where the answer is given, on the main loop, not wherever the
// last copy happens to be dropped; one never taken goes with the last copy.
template <class T, auto Free = g_object_unref, auto Ref = g_object_ref>
std::shared_ptr<GObjectPtr<T, Free, Ref>> sharedRef(T* ptr) {
    return std::make_shared<GObjectPtr<T, Free, Ref>>(GObjectPtr<T, Free, Ref>::ref(ptr));
}

// Text GLib hands over for the caller to g_free.
using GText = GOwned<char, g_free>;
using GErrorPtr = GOwned<GError, g_error_free>;

}  // namespace twk::platform::desktop
