#pragma once

#include <string>
#include <vector>

namespace twk::desktop_app {

// The folders the accessibility gate (AccessibilityGate.h) keeps its socket
// in, in the runtime folder, one per running app: "tarnwick-a11y-", the
// process's id, "-" and six characters of mkdtemp's. (Earlier runs named them
// without the id.) The folder and its socket go as the app ends; a run that
// was killed or crashed leaves them behind.

// The template of this process's folder in `runtimeFolder`, for mkdtemp.
std::string gateFolderTemplate(const std::string& runtimeFolder);

// Removes from `runtimeFolder` each gate folder that an earlier run left
// behind, and answers their names. Only what is surely such a run's goes: a
// folder (not a link) of that name, the user's own and closed to others, that
// holds nothing but its socket, whose process has ended, and at whose socket
// nothing listens (a run of before, which put no process id in the name: a
// socket nobody listens at). Nothing is followed through a link; anything
// else there is left as it is.
std::vector<std::string> clearGateFoldersLeftBehind(const std::string& runtimeFolder);

}  // namespace twk::desktop_app
