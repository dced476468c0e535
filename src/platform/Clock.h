#pragma once

namespace twk::platform {

// Wall-clock time as seconds since 1970-01-01 UTC.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

}  // namespace twk::platform
