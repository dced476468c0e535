/*
 * Reads the root window's pixels to find a colour and fakes pointer input through the XTest
 * extension, both over the X connection GTK already holds; without one, the search finds nothing
 * and the click returns false.
 */
#include "desktop/XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <climits>

namespace twk::desktop_test {

namespace {

// The connection stays GTK's own, so callers must not close it.
Display* xDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

}  // namespace

ColourOnScreen findOnScreen(std::uint32_t rgb) {
    ColourOnScreen found;
    Display* dpy = xDisplay();
    if (!dpy) return found;
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, root, &attributes)) return found;
    XImage* image = XGetImage(dpy, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return found;
    // Inverted start values let the first match set every edge; without a match they are never
    // copied out.
    int left = INT_MAX, top = INT_MAX, right = 0, bottom = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Each channel is shifted down by its mask's trailing zeros, then repacked; this
            // relies on eight-bit channels. With red_mask 0xFF0000, pixel 0x3A5F0B gives red 0x3A.
            const std::uint32_t colour = ((p & image->red_mask) >> __builtin_ctzl(image->red_mask) << 16) |
                                         ((p & image->green_mask) >> __builtin_ctzl(image->green_mask) << 8) |
                                         ((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            if (colour != rgb) continue;
            ++found.pixels;
            left = std::min(left, x);
            top = std::min(top, y);
            // One past the pixel: a lone match at x = 5 gives left 5, right 6.
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    XDestroyImage(image);
    if (found.pixels) {
        found.left = left;
        found.top = top;
        found.right = right;
        found.bottom = bottom;
    }
    return found;
}

bool clickOnScreen(double x, double y) {
    Display* dpy = xDisplay();
    if (!dpy) return false;
    // Screen -1 means the one the pointer is on; the casts drop fractions, so 5.5 lands on pixel
    // 5.
    XTestFakeMotionEvent(dpy, -1, static_cast<int>(x), static_cast<int>(y), CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    // Sends the queued events without waiting for the server to handle them.
    XFlush(dpy);
    return true;
}

}  // namespace twk::desktop_test
