#include "desktop/AccessibilityBus.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/desktop/web/GtkWebView.h"

// Last, and this file is compiled alone: it brings Xlib's macros.
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>
#endif

namespace twk::desktop_app {

namespace fs = std::filesystem;

namespace {

// The address the display's accessibility bus launcher wrote on the root
// window, if any.
std::string addressOnTheDisplay() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return {};
    Display* x = gdk_x11_display_get_xdisplay(display);
    const Atom property = XInternAtom(x, "AT_SPI_BUS", True);
    if (property == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string address;
    // An address is a few hundred bytes at most; 1 KiB bounds what is read.
    if (XGetWindowProperty(x, DefaultRootWindow(x), property, 0, 256, False, XA_STRING, &type, &format, &items, &after,
                           &data) == Success &&
        data && type == XA_STRING && format == 8)
        address.assign(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    return address;
#else
    return {};
#endif
}

// The address the session bus's accessibility bus launcher gives, if any.
std::string addressOnTheSessionBus() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return {};
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return {};
    const char* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    std::string address = text ? text : "";
    g_variant_unref(reply);
    return address;
}

// The socket a "unix:path=..." address names (its first entry); none for
// another kind of address.
fs::path socketOf(const std::string& address) {
    constexpr std::string_view kPrefix = "unix:path=";
    if (!address.starts_with(kPrefix)) return {};
    const std::string rest = address.substr(kPrefix.size());
    return fs::path(rest.substr(0, rest.find_first_of(",;")));
}

// Whether the session bus is the one in the runtime folder, as a desktop
// session (or a login manager) starts it: the address names
// $XDG_RUNTIME_DIR/bus (whatever follows the path), or without an address
// that socket is there (where GLib then looks for the session bus).
bool sessionBusIsTheRuntimeFolders() {
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    const fs::path own = fs::path(runtime) / "bus";
    const char* session = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (session && *session) return socketOf(session) == own;
    std::error_code error;
    return fs::is_socket(own, error);
}

}  // namespace

std::string sessionAccessibilityBusAddress() {
    const char* set = std::getenv("AT_SPI_BUS_ADDRESS");
    if (set && *set) return set;
    std::string address = addressOnTheDisplay();
    return address.empty() ? addressOnTheSessionBus() : address;
}

void keepAccessibilityBusReachable() {
    platform::desktop::DesktopWebViewFactory::keepAccessibilityBusFolder();
    const char* set = std::getenv("AT_SPI_BUS_ADDRESS");
    std::string address = set ? set : "";
    // A session's own bus, in its runtime folder, keeps the accessibility
    // bus there too, and both go with the session: that folder is never one
    // a user clears. Asking costs a round trip at every start, so the app
    // asks only beside another bus (one the display started), whose
    // accessibility bus lives where its first program kept its runtime files.
    if (address.empty() && !sessionBusIsTheRuntimeFolders()) {
        address = addressOnTheDisplay();
        if (address.empty()) address = addressOnTheSessionBus();
    }
    fs::path socket = socketOf(address);
    if (socket.empty()) return;
    // The engine's sandbox takes a relative path from the working folder.
    std::error_code error;
    socket = fs::absolute(socket, error);
    if (error) return;
    // The folder may be there without the socket: the app's own runtime
    // folder, made again above, was the bus's.
    const bool folderGone = !fs::exists(socket.parent_path(), error);
    if (!folderGone && fs::exists(socket, error)) return;
    const fs::path own = fs::path(g_get_user_runtime_dir()) / "at-spi" / "bus";
    g_setenv("AT_SPI_BUS_ADDRESS", ("unix:path=" + own.string()).c_str(), TRUE);
    // Nothing listens there: the toolkit, which reads this when it makes its
    // first accessible object, is told not to try, rather than print its
    // critical warnings about a bus no reader can reach.
    g_setenv("GTK_A11Y", "none", FALSE);
    std::cerr << "tarnwick: the accessibility bus's " << (folderGone ? "folder " : "socket ")
              << (folderGone ? socket.parent_path() : socket).string()
              << " is gone, so screen readers cannot reach this app until the session bus starts again" << std::endl;
}

}  // namespace twk::desktop_app
