#pragma once

#include <cstdint>

#include "platform/Font.h"

namespace twk::app {

// A configured numeric text weight (the 0 to 999 scale) as a font weight, by
// closed ranges of a hundred: up to 100 ultraLight, then thin, light, regular,
// medium, semibold, and bold from 601 to 999. Anything outside 0 to 999 is
// regular; nothing is heavier than bold.
platform::FontWeight fontWeight(std::int64_t weight);

}  // namespace twk::app
