#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

namespace twk::platform::desktop {

// Starts the desktop's default application for `uri`, chosen as the desktop's
// open call chooses it (the handler of the address's scheme, else of the
// file's type), with the file-creation mask the user started the app with
// (platform::userFileMask), not the app's own: a browser, a mail program or a
// viewer started from here writes its files as the user's other programs do.
// An application the session bus starts, or the sandbox's portal, runs with
// the session's own mask. False, with `error` set, when nothing was started.
// The program gets the environment the user started the app with, not a
// variable the app set for itself (see keepFromLaunchedPrograms).
bool launchDefaultApplication(const char* uri, GAppLaunchContext* context, GError** error);

// From now on, a program launchDefaultApplication starts gets `userValue` for
// variable `name` (none: not set), whatever the app's own process has: for a
// variable the app set for its own use, with the value it had before. Main
// thread only.
void keepFromLaunchedPrograms(const std::string& name, std::optional<std::string> userValue);

}  // namespace twk::platform::desktop
