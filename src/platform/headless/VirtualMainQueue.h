#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/MainQueue.h"

namespace twk::platform::headless {

// A main queue on a virtual clock. Nothing runs until a test (or the scenario
// runner) drives it: `runUntilIdle()` runs everything already due, including
// what those tasks schedule with no delay; `advance(s)` moves the clock forward
// running each task at its own deadline. Equal deadlines run in the order they
// were scheduled. Workers may schedule from any thread.
class VirtualMainQueue final : public MainQueue {
public:
    VirtualMainQueue();

    void async(Task task) override;
    void asyncAfter(double seconds, Task task) override;
    bool isMainThread() const override;

    double now() const;
    void runUntilIdle();
    void advance(double seconds);
    std::size_t pendingCount() const;
    // Deadline of the earliest task, if any.
    bool nextDeadline(double& deadline) const;
    // Blocks up to `timeoutSeconds` of real time until a task has been scheduled
    // that is due now (for a runner waiting on worker threads). True if one is.
    bool waitForDueWork(double timeoutSeconds);
    // The thread that counts as the main thread (the creator by default).
    void adoptCurrentThread();

private:
    bool popDue(double limit, Task& task);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<std::pair<double, std::uint64_t>, Task> tasks_;
    std::uint64_t sequence_ = 0;
    double now_ = 0;
    std::thread::id mainThread_;
};

}  // namespace twk::platform::headless
