#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Geometry.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace twk::platform {
class PresentationHold;
}  // namespace twk::platform

namespace twk::platform::desktop {
class DesktopEntryShortcuts;
class DesktopWebViewFactory;
class GioUserNotifications;
}  // namespace twk::platform::desktop

namespace twk::desktop_app {

struct DesktopPortOptions {
    // The window's size and safe area as the app reads them.
    platform::Size size{390, 844};
    platform::EdgeInsets safeArea{};
    // The application and its main window; null until they exist.
    std::function<GtkApplication*()> application;
    std::function<GtkWindow*()> mainWindow;
    // The application id on the session bus, and the command a launcher runs
    // to start this app with its configuration.
    std::string applicationId;
    std::vector<std::string> launchCommand;
    // The bundle's Info keys (the app's identity: id, name, versions, the
    // tracking usage description), the app's name as launchers show it, and
    // its icon: a theme icon name or an absolute file.
    nlohmann::json infoKeys;
    std::string name;
    std::string icon;
};

// The adapters the entry point itself keeps talking to after the install.
struct DesktopPorts {
    // The desktop entry with the quick actions and the schemes the app opens.
    std::shared_ptr<platform::desktop::DesktopEntryShortcuts> shortcuts;
    // Desktop notifications: their clicks come back through the application.
    std::shared_ptr<platform::desktop::GioUserNotifications> notifications;
    // The hold over the presenter and the print dialog, for the app to hold
    // them while nothing of it may show.
    std::shared_ptr<platform::PresentationHold> presentationHold;
    // Every web view of the app: their pages end before the app does.
    std::shared_ptr<platform::desktop::DesktopWebViewFactory> webViews;
};

// Builds platform::Services from the desktop adapters and installs it, once.
// GTK must be started first (the clipboard and the web engine's session need it).
DesktopPorts installDesktopPorts(const DesktopPortOptions& options);

}  // namespace twk::desktop_app
