#pragma once

// The X server's screen as a person sees it, for tests of a window that
// another process (the app program) shows: where a colour is on the screen,
// read from the server's own pixels, and real clicks at places on it.
// (X11's headers stay in XScreen.cpp: their macros clash with other code.)

#include <cstdint>

namespace twk::desktop_test {

// The pixels of one exact colour on the whole screen and the box around them.
struct ColourOnScreen {
    long pixels = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    double centreX() const { return (left + right) / 2.0; }
    double centreY() const { return (top + bottom) / 2.0; }
};
// `rgb` as 0xRRGGBB. No pixels when GTK is not on an X display.
ColourOnScreen findOnScreen(std::uint32_t rgb);
// Moves the pointer to (x, y) of the screen and clicks the first button.
bool clickOnScreen(double x, double y);

}  // namespace twk::desktop_test
