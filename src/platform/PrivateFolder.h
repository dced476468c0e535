#pragma once

#include <sys/types.h>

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

// Sets the process's file-creation mask to 077, so that what the app and the
// web engine's processes make in the app's folders is the user's alone, and
// keeps the mask it replaced: the mask the user started the app with, which
// the programs the app starts for the user and the files it saves for the user
// outside its own folders get (userFileMask). Call once at start, before any
// thread; a second call keeps the first one's mask.
void keepNewFilesPrivate();

// The mask the user started the app with: the one keepNewFilesPrivate
// replaced, else the process's own.
mode_t userFileMask();

// Gives `file` (a regular file of this user; a link is not followed) the mode
// a file the user makes gets, 0666 less the user's mask. False when it could
// not.
bool giveUserFileMode(const std::filesystem::path& file);

}  // namespace twk::platform
