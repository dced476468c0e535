/*
 * Runs posted tasks one at a time, in order, on a single thread that the first post() starts and
 * the destructor joins.
 */
#include "platform/desktop/system/SerialWorker.h"

#include <pthread.h>

namespace twk::platform::desktop {

SerialWorker::SerialWorker(std::string name) : name_(std::move(name)) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Tasks not yet started are dropped; the one under way is finished before join() returns.
        tasks_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SerialWorker::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

bool SerialWorker::isCurrent() const {
    std::lock_guard lock(mutex_);
    // Before the first post() the thread has an empty id, which matches no running thread, so the
    // answer is false.
    return thread_.get_id() == std::this_thread::get_id();
}

void SerialWorker::run() {
    // Thread names are limited to 15 bytes.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        if (task) task();
        // Destroys the task's captures while unlocked, so a destructor among them may call post()
        // without deadlock.
        task = nullptr;
        lock.lock();
    }
}

}  // namespace twk::platform::desktop
