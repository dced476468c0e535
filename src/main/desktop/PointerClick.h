#pragma once

// Real pointer clicks through the X server's test extension: the pointer
// moves to a place of a window and its button is pressed and released there,
// so the click reaches GTK as a person's would, through every widget and
// controller on the way (whatever lies over a control takes it first). The
// first run's walk through the onboarding and the display tests click this
// way. (X11's headers stay in PointerClick.cpp: their macros clash with other
// code.)

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace twk::desktop_app {

// Moves the pointer to (x, y) of `window` (its own coordinates, as
// gtk_widget_compute_bounds gives them against the window) and clicks mouse
// button `button`. False when GTK is not on an X display or the window is not
// shown.
bool clickAt(GtkWindow* window, double x, double y, unsigned button = 1);
// The two halves of a click, for a press held down (a long press): moves the
// pointer to (x, y) of `window` and presses `button` there, and releases
// `button` wherever the pointer is. False as for clickAt.
bool pressAt(GtkWindow* window, double x, double y, unsigned button = 1);
bool releaseButton(GtkWindow* window, unsigned button = 1);
// Clicks the primary button at the centre of `widget` in its window.
bool clickCentreOf(GtkWidget* widget);

}  // namespace twk::desktop_app
