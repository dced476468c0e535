#pragma once

#include <functional>

namespace twk::platform {

using Task = std::function<void()>;

// The main thread's serial queue. Everything the app does with views, page
// messages and replies runs here. Both calls may be made from any thread; a
// task never runs inside the call that scheduled it, even with a zero delay.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void async(Task task) = 0;
    virtual void asyncAfter(double seconds, Task task) = 0;
    virtual bool isMainThread() const = 0;
};

}  // namespace twk::platform
