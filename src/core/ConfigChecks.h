#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/TarnwickConfigData.h"

namespace twk::core {

// What the loader can tell about a decoded configuration beyond its types.
// Each problem is one text "<JSON path>: expected <what>, found <value>",
// the form of the loader's other lines.

// The launch URL, trimmed of white space and line breaks as the main web view
// trims it, must be an absolute http or https URL with a host; otherwise the
// app has no site to show, and this names why.
std::optional<std::string> checkLaunchUrl(const std::string& launchUrl);

// Values that load but that their screen cannot use as meant, in the record's
// field order: a colour that is not one of the forms its reader takes (the
// empty text, black, is one), a pattern that does not compile (it never
// matches; each pattern is compiled here once, and the compiled pattern is
// what the screens use later), and an image name for which the folder of
// image resources has no image, looked up the way the screens look it up.
// Image names are not checked when `imageFolder` is empty. An icon text
// (a tab's icon without "/") is checked with `knowsIcon`, which answers none
// when it cannot tell; without it icon texts are not checked. A custom URL
// scheme that is a standard one (see platform::isStandardUrlScheme) is named
// too: the desktop entry does not claim it.
using IconNameCheck = std::function<std::optional<bool>(const std::string&)>;
std::vector<std::string> checkConfigValues(const TarnwickConfigData& config, const std::filesystem::path& imageFolder,
                                           const IconNameCheck& knowsIcon = {});

}  // namespace twk::core
