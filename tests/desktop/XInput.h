#pragma once

// Real keyboard and mouse input for display tests: the X server's test
// extension sends key and button events to a window of ours under Xvfb, so
// they reach GTK as a person's would, through every controller on the way.
// (X11's headers stay in XInput.cpp: their macros clash with other code.)

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace twk::desktop_test {

// Gives `window` the keyboard focus, then presses and releases `modifiers`
// (GDK key values) around `key`. False when GTK is not on an X display.
bool sendKey(GtkWindow* window, guint key, const std::vector<guint>& modifiers = {});
// Moves the pointer to (x, y) of `window` and clicks mouse button `button`
// (desktop/PointerClick.h, the app's own).
bool sendClick(GtkWindow* window, double x, double y, unsigned button);
// Presses the primary button at (x, y) of `window` and holds it down, the
// main loop running, until `held` holds or a generous limit passes; then
// releases it there. The result is `held()` as it stood at the release.
bool pressAndHold(GtkWindow* window, double x, double y, const std::function<bool()>& held, double limitSeconds = 10);
// Gives `window` the keyboard focus and holds `key` down, the main loop
// running, until `held` holds or a generous limit passes (the X server
// repeats a held key as a keyboard does); then releases it. The result is
// `held()` as it stood at the release.
bool holdKey(GtkWindow* window, guint key, const std::function<bool()>& held, double limitSeconds = 10);
// Moves the pointer to (x, y) of `window` in `steps` even moves from where it
// is, as a hand drags it (with a button held down, a drag), the main loop
// running after each until the window has painted a frame.
bool movePointer(GtkWindow* window, double x, double y, int steps = 4);

// The screen as a person sees it, for a window that another process (the app
// program) shows: where a colour is, read from the X server's own pixels, and
// real clicks at places on it.

// The pixels of one exact colour on the whole screen and the box around them.
struct ColourOnScreen {
    long pixels = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    double centreX() const { return (left + right) / 2.0; }
    double centreY() const { return (top + bottom) / 2.0; }
};
// `rgb` as 0xRRGGBB. No pixels when GTK is not on an X display.
ColourOnScreen findOnScreen(std::uint32_t rgb);
// The same inside the box from (fromX, fromY) to (toX, toY), exclusive.
ColourOnScreen findOnScreen(std::uint32_t rgb, int fromX, int fromY, int toX, int toY);
// Moves the pointer to (x, y) of the screen and clicks the first button.
bool clickOnScreen(double x, double y);
// The colours (0xRRGGBB) of `width` pixels of `window` as the X server shows
// them, from (x, y) of the window rightwards; empty when GTK is not on X.
std::vector<std::uint32_t> windowPixelRow(GtkWindow* window, double x, double y, int width);
// Moves the pointer to (x, y) of the screen, without a click.
bool movePointerOnScreen(double x, double y);
// Clicks the first button where the pointer rests, with no motion before.
bool clickWherePointerRests();
// Types `text` (letters and digits), then presses `key`, into whichever
// window of any process has the keyboard focus, as a person at the keyboard
// does. False when GTK is not on an X display.
bool typeOnScreen(const std::string& text, guint key);

// Where a widget of a shown window is on the screen, in the screen's pixels.
struct ScreenBox {
    int left = 0, top = 0, width = 0, height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool holds(const ScreenBox& other) const {
        return other.left >= left && other.top >= top && other.right() <= right() && other.bottom() <= bottom();
    }
};
// A window shown on the screen by any process: a mapped top-level window of
// the X server's (none a window manager would frame: popovers, menus and
// tooltips), with its title.
struct WindowOnScreen {
    unsigned long id = 0;  // the X server's
    std::string title;
    ScreenBox box;
    unsigned long transientFor = 0;  // the window it is a dialog of (a window manager keeps it over that); 0: none
};
// Each such window, bottom to top; empty when GTK is not on an X display.
std::vector<WindowOnScreen> windowsOnScreen();
// Gives `window` (WindowOnScreen::id) the keyboard focus, as a window
// manager does when a person clicks it. False when GTK is not on X.
bool focusOnScreen(unsigned long window);
// Asks `window` (WindowOnScreen::id) to close, as a window manager does when
// a person clicks its close button. False when GTK is not on X.
bool closeOnScreen(unsigned long window);
// The same for a window of this process.
bool closeOnScreen(GtkWindow* window);
// Presses `key` with `modifiers` (GDK key values) held, into whichever window
// of any process has the keyboard focus. False when GTK is not on an X display.
bool pressOnScreen(guint key, const std::vector<guint>& modifiers);
// None when the widget is not shown in a window on an X display.
std::optional<ScreenBox> screenBoxOf(GtkWidget* widget);
// The whole screen.
std::optional<ScreenBox> screenBox();
// The colours (0xRRGGBB) of the screen's pixels in `box`, row after row, as
// the X server has them; empty when GTK is not on an X display.
std::vector<std::uint32_t> screenPixels(const ScreenBox& box);

}  // namespace twk::desktop_test
