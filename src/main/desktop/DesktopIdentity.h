#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/AppIdentity.h"
#include "platform/Console.h"

typedef struct _GtkWindow GtkWindow;

namespace twk::desktop_app {

// Where the program runs from. An installed program (<prefix>/bin/tarnwick)
// finds what was installed beside it in <prefix>/share/tarnwick: the
// configuration config.json and the resources folder resources/.
std::filesystem::path programFile();
// Whether this is the program of the build folder it was built in (an
// uninstalled run), which keeps a desktop entry of its own in the user's folder.
bool runsFromBuildTree();
std::filesystem::path installedDataFolder();
// Fills an empty configuration file or resources folder with the installed
// ones, when they exist.
void useInstalledDefaults(std::filesystem::path& config, std::filesystem::path& resources);

// The identity this process runs as.
struct DesktopIdentity {
    core::ResolvedAppIdentity app;
    // The id on the session bus: the app's, unless TWK_APPLICATION_ID names a
    // valid one (tests run their own instances beside a running app).
    std::string busId;
    // The icon's file in the resources, when the configuration names one
    // that is there.
    std::optional<std::filesystem::path> iconFile;

    // The icon as a desktop entry and a notification name it: the file, or
    // the theme icon named by the app id.
    std::string icon() const;
};

// Reads the identity from the configuration file (the default one without a
// file), finds its icon in `resources`, and makes it the process's: the
// folders' name, the program name screen readers announce (the app's name),
// and the application name notifications show. Before GTK starts and before
// the application registers.
DesktopIdentity adoptIdentity(const std::filesystem::path& config, const std::filesystem::path& resources,
                              platform::Console& console);

// Says in one line that the icon the configuration names is not in
// `resources`, when it is not: for a process that shows the app or installs
// it, not for one that only prints or hands its request to the running app.
void sayMissingIcon(const DesktopIdentity& identity, const std::filesystem::path& resources,
                    platform::Console& console);

// The window's title and icon, and the class the window system knows the
// app's windows by (the id, as the desktop entry's StartupWMClass says), set
// before the window is shown.
void showIdentity(GtkWindow* window, const DesktopIdentity& identity);

}  // namespace twk::desktop_app
