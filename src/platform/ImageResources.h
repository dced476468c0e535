#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace twk::platform {

// Whether `name` can name an image resource: not empty, not "." or "..", and
// without a "/" or a NUL, so that no name reaches outside the folder.
bool isSafeImageName(const std::string& name);

// The image name a configured path gives: its last piece between slashes,
// trailing slashes skipped ("icons/home/" names "home").
std::string lastNonEmptyPathPiece(std::string_view path);

// The files a named image resource may be, in the order they are tried, each
// with the scale of its pixels: "name@3x" and "name@2x" as PNG or JPEG, then
// "name" as PNG, JPEG, SVG, WebP or GIF, then "name" itself. None for a name
// that is not safe (isSafeImageName): every lookup goes through this list.
std::vector<std::pair<std::string, double>> namedImageCandidates(const std::string& name);

// The first file in `folder` that holds the image resource `name`, or none
// (always none for a name that is not safe).
std::optional<std::filesystem::path> findNamedImage(const std::filesystem::path& folder, const std::string& name);

}  // namespace twk::platform
