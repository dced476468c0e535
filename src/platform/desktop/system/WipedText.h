#pragma once

#include <cstring>
#include <string>

namespace twk::platform::desktop {

// Overwrites a password or secret held in `text` before its memory is let go,
// so it does not linger in freed memory, then empties it.
inline void wipe(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

}  // namespace twk::platform::desktop
