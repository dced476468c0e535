#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/values/Url.h"

namespace twk::app {

// Whether two links point at the same page for marking the active item of a
// navigation bar. Normalising ignores a leading "www." and then a leading "m."
// host label and one trailing "/" of the path; everything else counts.

// The URL components of `text` with those differences removed, or none when
// the text does not parse or its scheme, as written, is not "http" or "https"
// (so "HTTP://..." gives none).
std::optional<platform::Url> normalizeUrl(std::string_view text);

// True only when both texts are present, both normalise, and the normalised
// texts are exactly equal.
bool areUrlsEqual(const std::optional<std::string>& first, const std::optional<std::string>& second);

}  // namespace twk::app
