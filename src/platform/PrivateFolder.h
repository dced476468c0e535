#pragma once

#include <cstddef>
#include <filesystem>

namespace twk::platform {

// Makes `folder` when missing and leaves it and everything in it to its owner
// alone, as a browser's profile: group and others lose every permission bit,
// and the set-id and sticky bits go (so a folder the app made is 0700 and a
// file 0600). Links are neither changed nor followed; entries of another
// owner are left as they are; at most `maxEntries` entries are looked at.
// Returns how many entries it changed.
std::size_t keepPrivate(const std::filesystem::path& folder, std::size_t maxEntries = 200000);

}  // namespace twk::platform
