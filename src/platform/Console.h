#pragma once

#include <string>

namespace twk::platform {

// Where diagnostic lines go. Lines are plain text without a trailing newline.
class Console {
public:
    virtual ~Console() = default;
    virtual void log(const std::string& line) = 0;
};

}  // namespace twk::platform
