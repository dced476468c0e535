#include "desktop/XInput.h"

#include "desktop/PointerClick.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace twk::desktop_test {

namespace {

Display* xDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

Window xWindowOf(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
}

}  // namespace

bool sendKey(GtkWindow* window, guint key, const std::vector<guint>& modifiers) {
    Display* dpy = xDisplay();
    const Window xid = xWindowOf(window);
    if (!dpy || !xid) return false;
    XSetInputFocus(dpy, xid, RevertToParent, CurrentTime);
    for (guint m : modifiers) XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, m), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, key), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, key), False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, *it), False, CurrentTime);
    XFlush(dpy);
    return true;
}

bool sendClick(GtkWindow* window, double x, double y, unsigned button) {
    return desktop_app::clickAt(window, x, y, button);
}

}  // namespace twk::desktop_test
