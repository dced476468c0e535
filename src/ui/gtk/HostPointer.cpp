#include "ui/gtk/HostPointer.h"

// Last: Xlib's macros (None, Status) clash with other code; this file is
// compiled alone.
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace twk::platform::desktop::host {

PointerFollower::PointerFollower(GtkWindow* window) : window_(window), frames_(window, [this] { lookAgain(); }) {
    g_weak_ref_init(&picked_, nullptr);
    // Seen before any widget inside could stop a motion.
    motion_ = gtk_event_controller_motion_new();
    gtk_event_controller_set_propagation_phase(motion_, GTK_PHASE_CAPTURE);
    g_signal_connect(motion_, "motion", G_CALLBACK(onMotion), this);
    g_signal_connect(motion_, "leave", G_CALLBACK(onLeave), this);
    gtk_widget_add_controller(GTK_WIDGET(window_), motion_);
}

PointerFollower::~PointerFollower() {
    gtk_widget_remove_controller(GTK_WIDGET(window_), motion_);
    g_weak_ref_clear(&picked_);
}

// GTK finds the pointer's widget at each motion, as this does.
void PointerFollower::onMotion(GtkEventControllerMotion*, double x, double y, gpointer self) {
    auto* f = static_cast<PointerFollower*>(self);
    g_weak_ref_set(&f->picked_, gtk_widget_pick(GTK_WIDGET(f->window_), x, y, GTK_PICK_DEFAULT));
}

// GTK has let go of the widget it had: which one it holds now is not known.
void PointerFollower::onLeave(GtkEventControllerMotion*, gpointer self) {
    g_weak_ref_set(&static_cast<PointerFollower*>(self)->picked_, nullptr);
}

void PointerFollower::lookAgain() {
    GtkWidget* window = GTK_WIDGET(window_);
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!surface || !pointer) return;
    double sx = 0, sy = 0;
    GdkModifierType buttons{};
    if (!gdk_surface_get_device_position(surface, pointer, &sx, &sy, &buttons)) return;  // not over the window
    // A press in progress keeps its widget until the release.
    if (buttons & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK))
        return;
    double tx = 0, ty = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window_), &tx, &ty);
    GtkWidget* now = gtk_widget_pick(window, sx - tx, sy - ty, GTK_PICK_DEFAULT);
    auto* before = static_cast<GObject*>(g_weak_ref_get(&picked_));
    if (before) g_object_unref(before);  // only compared
    if (now == static_cast<gpointer>(before)) return;
    g_weak_ref_set(&picked_, now);
    // GTK offers no way to make it find the pointer's widget again but a
    // motion: the pointer is moved a pixel and back at once, which nobody
    // sees. (Elsewhere than on X there is no such motion to make.)
    if (!GDK_IS_X11_DISPLAY(display)) return;
    Display* dpy = gdk_x11_display_get_xdisplay(display);
    const int step = sx >= 1 ? -1 : 1;
    XWarpPointer(dpy, 0, 0, 0, 0, 0, 0, step, 0);
    XWarpPointer(dpy, 0, 0, 0, 0, 0, 0, -step, 0);
    XFlush(dpy);
}

}  // namespace twk::platform::desktop::host
