#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace twk::platform::desktop {

// A serial queue on a thread of its own: tasks run one at a time, in the order
// posted, never on the posting thread. The thread starts with the first task.
// Destroying the worker lets the running task finish and drops the rest; a
// task must not destroy its own worker.
class SerialWorker {
public:
    explicit SerialWorker(std::string name);
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> task);
    // True on the worker's own thread.
    bool isCurrent() const;
    const std::string& name() const { return name_; }

private:
    void run();

    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace twk::platform::desktop
