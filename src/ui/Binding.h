#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

namespace twk::ui {

// Reads and writes a value that lives elsewhere (another view's state, a
// published property). A default-constructed binding reads a default value and
// drops writes; `constant` reads a fixed value and drops writes.
template <class T>
class Binding {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(T)>;

    Binding() = default;
    Binding(Getter get, Setter set) : get_(std::move(get)), set_(std::move(set)) {}

    static Binding constant(T value) {
        return Binding([value] { return value; }, [](T) {});
    }

    T get() const {
        if (get_) return get_();
        if constexpr (std::default_initializable<T>) return T{};
        else throw std::bad_function_call();
    }
    void set(T value) const {
        if (set_) set_(std::move(value));
    }
    T operator*() const { return get(); }
    // True when the binding reaches a real value (not default-constructed).
    explicit operator bool() const { return static_cast<bool>(get_); }

private:
    Getter get_;
    Setter set_;
};

}  // namespace twk::ui
