#pragma once

// Real keyboard and mouse input for display tests: the X server's test
// extension sends key and button events to a window of ours under Xvfb, so
// they reach GTK as a person's would, through every controller on the way.
// (X11's headers stay in XInput.cpp: their macros clash with other code.)

#include <gtk/gtk.h>

#include <vector>

namespace twk::desktop_test {

// Gives `window` the keyboard focus, then presses and releases `modifiers`
// (GDK key values) around `key`. False when GTK is not on an X display.
bool sendKey(GtkWindow* window, guint key, const std::vector<guint>& modifiers = {});
// Moves the pointer to (x, y) of `window` and clicks mouse button `button`
// (desktop/PointerClick.h, the app's own).
bool sendClick(GtkWindow* window, double x, double y, unsigned button);

}  // namespace twk::desktop_test
