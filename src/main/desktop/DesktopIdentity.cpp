#include "desktop/DesktopIdentity.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/desktop/system/BasicAdapters.h"

// Last, and this file is compiled alone: it brings Xlib's macros.
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace twk::desktop_app {

namespace fs = std::filesystem;

fs::path programFile() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self;
}

bool runsFromBuildTree() {
    std::error_code error;
    const fs::path tree = fs::canonical(TWK_BUILD_TREE, error);
    if (error) return false;
    const fs::path self = programFile();
    return !self.empty() && std::mismatch(tree.begin(), tree.end(), self.begin(), self.end()).first == tree.end();
}

fs::path installedDataFolder() {
    const fs::path self = programFile();
    return self.empty() ? fs::path() : self.parent_path().parent_path() / "share" / "tarnwick";
}

void useInstalledDefaults(fs::path& config, fs::path& resources) {
    if (runsFromBuildTree()) return;
    const fs::path installed = installedDataFolder();
    if (installed.empty()) return;
    std::error_code error;
    if (config.empty() && fs::is_regular_file(installed / "config.json", error)) config = installed / "config.json";
    if (resources.empty() && fs::is_directory(installed / "resources", error)) resources = installed / "resources";
}

std::string DesktopIdentity::icon() const { return iconFile ? iconFile->string() : app.appId; }

DesktopIdentity adoptIdentity(const fs::path& config, const fs::path& resources, platform::Console& console) {
    DesktopIdentity identity;
    if (!config.empty()) identity.app = core::readAppIdentity(config, console);
    if (identity.app.icon) identity.iconFile = core::appIconFile(resources, *identity.app.icon);
    const char* busId = std::getenv("TWK_APPLICATION_ID");
    identity.busId = busId && g_application_id_is_valid(busId) ? busId : identity.app.appId;
    platform::desktop::setAppFolderName(identity.app.folderName());
    // The program name is the name screen readers announce the app by (the
    // toolkit's accessibility root takes it) and GLib messages carry: the
    // app's name. The window class that the desktop entry's StartupWMClass
    // names stays the id (showIdentity).
    g_set_prgname(identity.app.name.c_str());
    g_set_application_name(identity.app.name.c_str());
    return identity;
}

void sayMissingIcon(const DesktopIdentity& identity, const fs::path& resources, platform::Console& console) {
    if (!identity.app.icon || identity.iconFile) return;
    console.log("App identity: no image \"" + *identity.app.icon + "\" in the resources folder " +
                (resources.empty() ? std::string("(none given)") : resources.string()) + "; using the icon named " +
                identity.app.appId);
}

void showIdentity(GtkWindow* window, const DesktopIdentity& identity) {
#ifdef GDK_WINDOWING_X11
    // The class of every window of the app, before the first one is made
    // (a Wayland compositor knows the windows by the application's id).
    if (GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window)); GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_set_program_class(display, identity.busId.c_str());
#endif
    gtk_window_set_title(window, identity.app.name.c_str());
    if (!identity.iconFile) {
        gtk_window_set_icon_name(window, identity.app.appId.c_str());
        return;
    }
    // GTK 4 names window icons only: the icon's folder joins the theme's
    // search path, where a file is found by its name without the extension.
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(window)));
    gtk_icon_theme_add_search_path(theme, identity.iconFile->parent_path().c_str());
    gtk_window_set_icon_name(window, identity.iconFile->stem().c_str());
}

}  // namespace twk::desktop_app
