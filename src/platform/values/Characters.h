#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace twk::platform {

// The characters of UTF-8 text as the platform's text type counts them:
// extended grapheme clusters, so "\r\n", "e" with a combining accent and an
// emoji with modifiers are one character each. Rules that speak of "the first
// character" or "exactly nine characters" use these.
std::vector<std::string_view> characters(std::string_view utf8);
std::size_t characterCount(std::string_view utf8);

// The longest start of `utf8` no longer than `maxBytes` that does not end
// inside a multi-byte sequence: how long texts are cut for console lines.
std::string_view utf8Prefix(std::string_view utf8, std::size_t maxBytes);

}  // namespace twk::platform
