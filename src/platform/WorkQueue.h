#pragma once

#include "platform/MainQueue.h"

namespace twk::platform {

// A serial queue off the main thread, for work too long for one turn of the
// main loop (decoding a large body, writing a file). Tasks run one at a time,
// in the order posted; a task hands its results back with mainQueue().async.
// Any thread may post.
class WorkQueue {
public:
    virtual ~WorkQueue() = default;
    virtual void async(Task task) = 0;
};

}  // namespace twk::platform
