#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace twk::platform {

// The files a named image resource may be, in the order they are tried, each
// with the scale of its pixels: "name@3x" and "name@2x" as PNG or JPEG, then
// "name" as PNG, JPEG, SVG, WebP or GIF, then "name" itself.
std::vector<std::pair<std::string, double>> namedImageCandidates(const std::string& name);

// The first file in `folder` that holds the image resource `name`, or none. A
// name that is empty, "." or "..", or holds a "/" or a NUL, names nothing: no
// name reaches outside the folder.
std::optional<std::filesystem::path> findNamedImage(const std::filesystem::path& folder, const std::string& name);

}  // namespace twk::platform
