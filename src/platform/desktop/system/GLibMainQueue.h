#pragma once

#include <thread>

#include "platform/MainQueue.h"

namespace twk::platform::desktop {

// The main queue on the GLib default main context (the GTK main loop). Tasks
// scheduled from any thread run on the thread that iterates that context.
class GLibMainQueue final : public MainQueue {
public:
    GLibMainQueue();
    void async(Task task) override;
    void asyncAfter(double seconds, Task task) override;
    bool isMainThread() const override;

private:
    std::thread::id mainThread_;
};

}  // namespace twk::platform::desktop
