#pragma once

// The answer of an asynchronous call that a test waits for with a time limit.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace twk::test_support {

// Where a call's answer lands: memory that the callback handed to the call
// keeps alive as long as the test does. A wait that runs out fails its test
// and returns; the answer that comes after it lands here, never in a frame
// that has returned. The first answer counts. It may come on any thread.
template <class T>
class HeldAnswer {
public:
    // The callback to hand the call (copies share the one answer).
    std::function<void(T)> callback() const {
        return [state = state_](T value) {
            {
                std::lock_guard lock(state->mutex);
                if (state->value) return;
                state->value.emplace(std::move(value));
            }
            state->arrived.notify_all();
        };
    }

    bool has_value() const {
        std::lock_guard lock(state_->mutex);
        return state_->value.has_value();
    }
    // The answer, or none while it has not come.
    std::optional<T> get() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }
    // Blocks until the answer has come or `limitSeconds` have passed: for an
    // answer from another thread. (A test whose answer comes on its main loop
    // runs that loop until has_value() instead.)
    bool waitFor(double limitSeconds) const {
        std::unique_lock lock(state_->mutex);
        return state_->arrived.wait_for(lock, std::chrono::duration<double>(limitSeconds),
                                        [&] { return state_->value.has_value(); });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<T> value;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace twk::test_support
