#pragma once

namespace twk::platform {

// Ending the process. The desktop adapter really exits; the double records.
class Process {
public:
    virtual ~Process() = default;
    virtual void exit(int code) = 0;
};

}  // namespace twk::platform
