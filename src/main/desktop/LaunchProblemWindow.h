#pragma once

#include <filesystem>
#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace twk::desktop_app {

// Turns `window` into the plain window that tells the user why the app cannot
// show its site (the loader's one line: file, JSON path, what was expected):
// the reason in a label that wraps and can be selected and copied (one
// paragraph, outside text in it isolated as the inbox shows it), and a Quit
// button. The Quit button and closing the window both call `quit` (closing
// does not destroy the window: `quit` ends the application, which does).
void showLaunchProblem(GtkWindow* window, const std::string& reason, std::function<void()> quit);

// Without a display no window can say what is wrong with the configuration
// `config`: standard error gets its loader's line, the same as the window
// shows, then a line on the display.
void sayWhyNoDisplay(const std::filesystem::path& config);

}  // namespace twk::desktop_app
