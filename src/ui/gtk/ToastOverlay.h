#pragma once

#include <gtk/gtk.h>

#include <string>

namespace twk::platform::desktop {

// The app's toast as GTK draws it: a dark rounded box (black at 80 %, corner
// radius 25) around a white, centred, 10-point label that wraps as needed,
// with 15 points on every side; placed 40 points above the bottom edge of the
// overlay (its edge, not the safe area) and centred. An empty message still
// shows the box: the insets alone, 30 x 30.
//
// addToast puts one on top of `overlay` at opacity 0 and returns it; the
// caller fades it (gtk_widget_set_opacity) on its own schedule and takes it
// away with removeToast. Several toasts may be shown at once.
GtkWidget* addToast(GtkOverlay* overlay, const std::string& message);
void removeToast(GtkWidget* toast);
bool isToast(GtkWidget* widget);

}  // namespace twk::platform::desktop
