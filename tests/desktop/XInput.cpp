/*
 * Sends fake pointer and key events to the X server through XTest, and reads back what the screen
 * holds: pixels, widget boxes and open windows. Most calls borrow GDK's own X connection and give
 * up with false or an empty result when GDK is not running on X11. Window coordinates are shifted
 * by the surface's offset and then translated to the root window, because XTest works in screen
 * coordinates. True from a function that only sends means the events went out, not that a window
 * has handled them, so a caller still has to run the main context before it looks for an effect.
 */
#include "desktop/XInput.h"

#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/PointerClick.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace twk::desktop_test {

namespace {

// The connection belongs to GDK, so callers must not close it. It is null under another backend,
// Wayland for example.
Display* xDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

// Gives 0, which is no valid window id, while the window has no surface yet or has one that is not
// X11; callers test for it before any request.
Window xWindowOf(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
}

// Moves the pointer to (x, y) of the screen and clicks `button` there.
void clickAt(Display* dpy, int x, int y, unsigned button) {
    // Screen -1 means the screen the pointer is on, and CurrentTime as the delay means none.
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XFlush(dpy);
}

}  // namespace

// XTest keys go to whichever window has the focus, so the focus is taken first. Modifiers go down
// in the given order and come up in reverse: Control and Shift with a key give Control down, Shift
// down, key down, key up, Shift up, Control up.
bool sendKey(GtkWindow* window, guint key, const std::vector<guint>& modifiers) {
    Display* dpy = xDisplay();
    const Window xid = xWindowOf(window);
    if (!dpy || !xid) return false;
    // The window must be viewable by now, or the server answers with an error.
    XSetInputFocus(dpy, xid, RevertToParent, CurrentTime);
    for (guint m : modifiers) XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, m), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, key), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, key), False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, *it), False, CurrentTime);
    XFlush(dpy);
    return true;
}

bool holdKey(GtkWindow* window, guint key, const std::function<bool()>& held, double limitSeconds) {
    Display* dpy = xDisplay();
    const Window xid = xWindowOf(window);
    if (!dpy || !xid) return false;
    XSetInputFocus(dpy, xid, RevertToParent, CurrentTime);
    const KeyCode code = XKeysymToKeycode(dpy, key);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    // Sends the press out before the wait, so that `held` is asked while the key is down.
    XFlush(dpy);
    const bool done = spinUntil(held, limitSeconds);
    // Runs after a timeout too: the server would otherwise keep the key down for whatever comes
    // next.
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
    return done;
}

bool sendClick(GtkWindow* window, double x, double y, unsigned button) {
    return desktop_app::clickAt(window, x, y, button);
}

// The button is released whether `held` came true or the limit passed; only a press that failed
// returns without a release.
bool pressAndHold(GtkWindow* window, double x, double y, const std::function<bool()>& held, double limitSeconds) {
    if (!desktop_app::pressAt(window, x, y)) return false;
    const bool done = spinUntil(held, limitSeconds);
    desktop_app::releaseButton(window);
    return done;
}

// Walks the pointer from where it is now to the target in equal steps, with a painted frame after
// each, since GDK can merge motions that arrive within one frame. From x 100 to 200 in 4 steps it
// passes 125, 150, 175 and 200. A count below 1 is taken as 1. When a frame does not come it
// returns false and leaves the pointer part of the way.
bool movePointer(GtkWindow* window, double x, double y, int steps) {
    Display* dpy = xDisplay();
    const Window xid = xWindowOf(window);
    if (!dpy || !xid) return false;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
    int toX = 0, toY = 0, fromX = 0, fromY = 0, winX = 0, winY = 0;
    Window child = 0, rootOf = 0;
    unsigned mask = 0;
    XTranslateCoordinates(dpy, xid, DefaultRootWindow(dpy), static_cast<int>(x + sx), static_cast<int>(y + sy), &toX,
                          &toY, &child);
    XQueryPointer(dpy, DefaultRootWindow(dpy), &rootOf, &child, &fromX, &fromY, &winX, &winY, &mask);
    for (int i = 1; i <= std::max(1, steps); ++i) {
        // Exactly 1 on the last step, so rounding cannot leave the pointer beside the target.
        const double f = static_cast<double>(i) / std::max(1, steps);
        XTestFakeMotionEvent(dpy, -1, fromX + static_cast<int>(std::lround((toX - fromX) * f)),
                             fromY + static_cast<int>(std::lround((toY - fromY) * f)), CurrentTime);
        XFlush(dpy);
        if (!waitForPaint(GTK_WIDGET(window), 1)) return false;
    }
    return true;
}

// The INT_MAX limits are cut down to the size of the picture in the overload below.
ColourOnScreen findOnScreen(std::uint32_t rgb) { return findOnScreen(rgb, 0, 0, INT_MAX, INT_MAX); }

// Scans the part of the screen from (fromX, fromY) up to but not including (toX, toY). The box
// found is half open as well: a single match at (10, 20) gives left 10, top 20, right 11, bottom
// 21.
ColourOnScreen findOnScreen(std::uint32_t rgb, int fromX, int fromY, int toX, int toY) {
    ColourOnScreen found;
    Display* dpy = xDisplay();
    if (!dpy) return found;
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, root, &attributes)) return found;
    // The root window's picture holds what is visible, so a colour covered by another window is
    // not counted.
    XImage* image = XGetImage(dpy, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return found;
    int left = INT_MAX, top = INT_MAX, right = 0, bottom = 0;
    for (int y = std::max(fromY, 0); y < std::min(image->height, toY); ++y)
        for (int x = std::max(fromX, 0); x < std::min(image->width, toX); ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Moves each channel from where the visual keeps it to 0xRRGGBB and drops any padding
            // bits. With a red mask of 0xff0000 the shift is 16, so 0x336699 yields 0x33 for red.
            // This relies on channels of eight bits.
            const std::uint32_t colour = ((p & image->red_mask) >> __builtin_ctzl(image->red_mask) << 16) |
                                         ((p & image->green_mask) >> __builtin_ctzl(image->green_mask) << 8) |
                                         ((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            if (colour != rgb) continue;
            ++found.pixels;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    XDestroyImage(image);
    // Without a match the INT_MAX starting values must not reach the caller.
    if (found.pixels) {
        found.left = left;
        found.top = top;
        found.right = right;
        found.bottom = bottom;
    }
    return found;
}

// None unless the widget is mapped inside a window that has an X window.
std::optional<ScreenBox> screenBoxOf(GtkWidget* widget) {
    Display* dpy = xDisplay();
    GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
    if (!dpy || !root || !GTK_IS_WINDOW(root) || !gtk_widget_get_mapped(widget)) return std::nullopt;
    const Window xid = xWindowOf(GTK_WINDOW(root));
    graphene_rect_t bounds;
    if (!xid || !gtk_widget_compute_bounds(widget, GTK_WIDGET(root), &bounds)) return std::nullopt;
    // The window's own coordinates start inside its surface's shadow.
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(root), &sx, &sy);
    int x = 0, y = 0;
    Window child = 0;
    // With bounds at (20.5, 30), an offset of (10, 10) and the X window at (100, 50), the sum is
    // cut to (30, 40) and the result is (130, 90).
    XTranslateCoordinates(dpy, xid, DefaultRootWindow(dpy), static_cast<int>(bounds.origin.x + sx),
                          static_cast<int>(bounds.origin.y + sy), &x, &y, &child);
    return ScreenBox{x, y, static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height)};
}

std::optional<ScreenBox> screenBox() {
    Display* dpy = xDisplay();
    XWindowAttributes attributes;
    if (!dpy || !XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &attributes)) return std::nullopt;
    return ScreenBox{0, 0, attributes.width, attributes.height};
}

// Pixels come row by row from the top, so (x, y) of the box is at y * width + x: in a box 4 wide,
// (1, 2) is at index 9. Empty when the box cannot be read.
std::vector<std::uint32_t> screenPixels(const ScreenBox& box) {
    std::vector<std::uint32_t> out;
    Display* dpy = xDisplay();
    const auto screen = screenBox();
    // Only pixels that are on the screen can be read.
    if (!dpy || !screen || !screen->holds(box) || box.width <= 0 || box.height <= 0) return out;
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), box.left, box.top, static_cast<unsigned>(box.width),
                              static_cast<unsigned>(box.height), AllPlanes, ZPixmap);
    if (!image) return out;
    out.reserve(static_cast<std::size_t>(box.width) * box.height);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out.push_back(((p & image->red_mask) >> __builtin_ctzl(image->red_mask) << 16) |
                          ((p & image->green_mask) >> __builtin_ctzl(image->green_mask) << 8) |
                          ((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
        }
    XDestroyImage(image);
    return out;
}

// Lists the root's direct children, bottom of the stack first. Windows that are not viewable are
// left out, as are override-redirect ones such as menus and tooltips.
std::vector<WindowOnScreen> windowsOnScreen() {
    std::vector<WindowOnScreen> out;
    Display* dpy = xDisplay();
    if (!dpy) return out;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A window may go between the listing and the questions about it: an
    // error then is no fault of the caller's.
    GdkDisplay* display = gdk_display_get_default();
    // Each way out from here on must pop this trap. Without it, GDK's error handler would end the
    // process when a window vanishes.
    gdk_x11_display_error_trap_push(display);
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        gdk_x11_display_error_trap_pop_ignored(display);
        return out;
    }
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, children[i], &attributes) || attributes.map_state != IsViewable ||
            attributes.override_redirect)
            continue;
        // The parent is the root, so x and y are already screen coordinates.
        WindowOnScreen shown{children[i], {}, {attributes.x, attributes.y, attributes.width, attributes.height}};
        if (Window over = 0; XGetTransientForHint(dpy, children[i], &over)) shown.transientFor = over;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* name = nullptr;
        // The length counts units of four bytes, so up to 4096 bytes of title are read. Success is
        // also returned when the property is absent or of another type, hence the checks on
        // `name`, type and format.
        if (XGetWindowProperty(dpy, children[i], netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                               &name) == Success &&
            name) {
            if (type == utf8 && format == 8) shown.title.assign(reinterpret_cast<char*>(name), items);
            XFree(name);
        }
        out.push_back(std::move(shown));
    }
    if (children) XFree(children);
    gdk_x11_display_error_trap_pop_ignored(display);
    return out;
}

bool clickOnScreen(double x, double y) {
    Display* dpy = xDisplay();
    if (!dpy) return false;
    clickAt(dpy, static_cast<int>(x), static_cast<int>(y), 1);
    return true;
}

// Reads from the window itself, in its own coordinates. The row must lie inside the window and on
// the screen, or the server refuses the request.
std::vector<std::uint32_t> windowPixelRow(GtkWindow* window, double x, double y, int width) {
    std::vector<std::uint32_t> row;
    Display* dpy = xDisplay();
    const Window xid = xWindowOf(window);
    if (!dpy || !xid || width <= 0) return row;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
    XImage* image = XGetImage(dpy, xid, static_cast<int>(x + sx), static_cast<int>(y + sy),
                              static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
    if (!image) return row;
    for (int i = 0; i < width; ++i) {
        const unsigned long p = XGetPixel(image, i, 0);
        row.push_back(((p & image->red_mask) >> __builtin_ctzl(image->red_mask) << 16) |
                      ((p & image->green_mask) >> __builtin_ctzl(image->green_mask) << 8) |
                      ((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
    }
    XDestroyImage(image);
    return row;
}

// One jump with no wait for a frame, unlike movePointer, so it needs no GTK window.
bool movePointerOnScreen(double x, double y) {
    Display* dpy = xDisplay();
    if (!dpy) return false;
    XTestFakeMotionEvent(dpy, -1, static_cast<int>(x), static_cast<int>(y), CurrentTime);
    XFlush(dpy);
    return true;
}

// Sends no motion first, so what appeared under a resting pointer is clicked as it is.
bool clickWherePointerRests() {
    Display* dpy = xDisplay();
    if (!dpy) return false;
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
    return true;
}

// Types into whichever window has the focus, then presses `key`. No modifier is held, so a capital
// comes out as its small letter.
bool typeOnScreen(const std::string& text, guint key) {
    Display* dpy = xDisplay();
    if (!dpy) return false;
    // Letters and digits are their own key symbols.
    std::vector<KeySym> keys(text.begin(), text.end());
    keys.push_back(key);
    for (const KeySym sym : keys) {
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        // No key on this keyboard gives the symbol. The characters before it are already queued by
        // then.
        if (code == 0) return false;
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    }
    XFlush(dpy);
    return true;
}

bool focusOnScreen(unsigned long window) {
    Display* dpy = xDisplay();
    if (!dpy) return false;
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    XFlush(dpy);
    return true;
}

// Asks the window to close, as a window manager's close button does. The window's owner decides
// what follows, so it may still be open on return.
bool closeOnScreen(unsigned long window) {
    Display* dpy = xDisplay();
    if (!dpy) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window.
    XSendEvent(dpy, window, False, NoEventMask, &event);
    XFlush(dpy);
    return true;
}

bool closeOnScreen(GtkWindow* window) {
    const Window xid = xWindowOf(window);
    return xid && closeOnScreen(static_cast<unsigned long>(xid));
}

// Like sendKey, but leaves the focus where it is. Every key code is looked up before the first
// press, so a failure leaves no modifier held down.
bool pressOnScreen(guint key, const std::vector<guint>& modifiers) {
    Display* dpy = xDisplay();
    if (!dpy) return false;
    std::vector<KeyCode> held;
    for (const guint m : modifiers) held.push_back(XKeysymToKeycode(dpy, m));
    const KeyCode code = XKeysymToKeycode(dpy, key);
    if (code == 0 || std::find(held.begin(), held.end(), 0) != held.end()) return false;
    for (const KeyCode m : held) XTestFakeKeyEvent(dpy, m, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
    XFlush(dpy);
    return true;
}

}  // namespace twk::desktop_test
