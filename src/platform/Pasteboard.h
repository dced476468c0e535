#pragma once

#include <optional>
#include <string>

namespace twk::platform {

// The general pasteboard. `string()` is absent when the pasteboard holds no
// text (it is empty or holds only other kinds, such as an image); an empty text
// on the pasteboard reads as the empty string, not as absent. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual std::optional<std::string> string() const = 0;
    // Replaces the whole content with `text`.
    virtual void setString(const std::string& text) = 0;
};

}  // namespace twk::platform
