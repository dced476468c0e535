#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace twk::platform {

// A callback the web view hands to a delegate and that must be answered exactly
// once. Copies share one state: the first call wins and later calls are
// ignored. When the last copy goes away unanswered, the fallback answer given
// at construction is delivered, so an engine that waits for an answer (the
// desktop engine answers policy decisions and dialogs asynchronously on the
// GLib main loop) is never left hanging. Safe to answer from any thread.
template <class... Args>
class Completion {
public:
    using Fn = std::function<void(Args...)>;

    Completion() = default;
    // `fallback` is what is answered when every copy is dropped unanswered.
    Completion(Fn fn, Args... fallback)
        : state_(std::make_shared<State>(std::move(fn), std::make_tuple(std::move(fallback)...))) {}

    void operator()(Args... args) const {
        if (!state_ || state_->answered.exchange(true)) return;
        if (state_->fn) state_->fn(std::move(args)...);
    }
    bool answered() const { return state_ && state_->answered.load(); }
    explicit operator bool() const { return state_ != nullptr; }

private:
    struct State {
        State(Fn f, std::tuple<Args...> fb) : fn(std::move(f)), fallback(std::move(fb)) {}
        ~State() {
            if (!answered.exchange(true) && fn) std::apply(fn, std::move(fallback));
        }
        Fn fn;
        std::tuple<Args...> fallback;
        std::atomic<bool> answered{false};
    };
    std::shared_ptr<State> state_;
};

}  // namespace twk::platform
