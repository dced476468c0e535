/*
 * Tasks sit in a map ordered by deadline, then by scheduling number, and run on whichever thread
 * calls `runUntilIdle` or `advance`. Both take tasks through `popDue`, which moves the clock, and
 * run them with the mutex released, so a task may schedule more work or read the clock. The mutex
 * guards the map, clock and main thread id.
 */
#include "platform/headless/VirtualMainQueue.h"

#include <chrono>

namespace twk::platform::headless {

VirtualMainQueue::VirtualMainQueue() : mainThread_(std::this_thread::get_id()) {}

void VirtualMainQueue::async(Task task) { asyncAfter(0, std::move(task)); }

void VirtualMainQueue::asyncAfter(double seconds, Task task) {
    {
        std::lock_guard lock(mutex_);
        // A negative delay counts as zero: at time 5, a delay of -2 gives deadline 5, not 3.
        const double deadline = now_ + (seconds > 0 ? seconds : 0);
        tasks_.emplace(std::make_pair(deadline, sequence_++), std::move(task));
    }
    changed_.notify_all();
}

bool VirtualMainQueue::isMainThread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void VirtualMainQueue::adoptCurrentThread() {
    std::lock_guard lock(mutex_);
    mainThread_ = std::this_thread::get_id();
}

double VirtualMainQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool VirtualMainQueue::popDue(double limit, Task& task) {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    auto it = tasks_.begin();
    if (it->first.first > limit) return false;
    if (it->first.first > now_) now_ = it->first.first;
    task = std::move(it->second);
    tasks_.erase(it);
    return true;
}

void VirtualMainQueue::runUntilIdle() {
    Task task;
    while (popDue(now(), task)) task();
}

void VirtualMainQueue::advance(double seconds) {
    // Fixed before any task runs. From 10, `advance(5)` runs a task due at 12, and one it
    // schedules 2 later at 14, but leaves one due at 16.
    const double target = now() + (seconds > 0 ? seconds : 0);
    Task task;
    while (popDue(target, task)) task();
    std::lock_guard lock(mutex_);
    // A task may have advanced the clock past `target` itself; it must not go back.
    if (now_ < target) now_ = target;
}

std::size_t VirtualMainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

bool VirtualMainQueue::nextDeadline(double& deadline) const {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    deadline = tasks_.begin()->first.first;
    return true;
}

bool VirtualMainQueue::waitForDueWork(double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    auto due = [this] { return !tasks_.empty() && tasks_.begin()->first.first <= now_; };
    // Waiting leaves the virtual clock alone, so a task with a future deadline does not end the
    // wait.
    return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), due);
}

}  // namespace twk::platform::headless
