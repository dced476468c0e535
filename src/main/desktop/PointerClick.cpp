/*
 * Turns a point of a GTK window into root-window coordinates and has the XTest extension fake the
 * pointer input there. A click at a widget's centre runs through the same press and release halves
 * that callers can use one by one. Each half looks up the X display again and keeps no state, so a
 * pressed button stays down until a release with the same number follows.
 */
#include "desktop/PointerClick.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

namespace twk::desktop_app {

namespace {

// The X display of a shown `window`; null when it is not on one.
Display* xDisplayOf(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // The surface is null until the window is realized, and the gdk_x11 calls are valid only on
    // X11 objects.
    if (!display || !GDK_IS_X11_DISPLAY(display) || !surface || !GDK_IS_X11_SURFACE(surface)) return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

}  // namespace

bool pressAt(GtkWindow* window, double x, double y, unsigned button) {
    Display* dpy = xDisplayOf(window);
    if (!dpy) return false;
    // The window's own coordinates start inside its surface's shadow.
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
    int rootX = 0, rootY = 0;
    Window child = 0;
    const Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
    // The casts drop fractions: x 10.5 with a shadow of 14 asks for column 24.
    XTranslateCoordinates(dpy, xid, DefaultRootWindow(dpy), static_cast<int>(x + sx), static_cast<int>(y + sy), &rootX,
                          &rootY, &child);
    // Motion goes first because a faked button event carries no position.
    XTestFakeMotionEvent(dpy, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XFlush(dpy);
    return true;
}

bool releaseButton(GtkWindow* window, unsigned button) {
    Display* dpy = xDisplayOf(window);
    if (!dpy) return false;
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XFlush(dpy);
    return true;
}

bool clickAt(GtkWindow* window, double x, double y, unsigned button) {
    return pressAt(window, x, y, button) && releaseButton(window, button);
}

bool clickCentreOf(GtkWidget* widget) {
    GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
    graphene_rect_t box;
    if (!root || !GTK_IS_WINDOW(root) || !gtk_widget_compute_bounds(widget, GTK_WIDGET(root), &box)) return false;
    return clickAt(GTK_WINDOW(root), box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2);
}

}  // namespace twk::desktop_app
