#pragma once

// The app window's own keys and mouse buttons, beside those of the view
// host (Escape and Ctrl+W end the screen in front, GtkHost.h):
// - Alt+Left and the mouse's back button (button 8) go back in the web view
//   in front, where that web view allows the back gesture (the main web view
//   and the new-window screen do; pop-ups, which have a back button of their
//   own, and the chat do not);
// - Ctrl+Q quits, and so does closing the window.
// Both are seen before the focused widget, so a page cannot swallow them.
// Ctrl+Q in any other window of the app (a page's dialog, the login prompt,
// the share sheet) and a close of the window quit too while a modal dialog
// is up over it: the latest window given here is the app's.

#include <functional>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace twk::platform::desktop {

void installWindowShortcuts(GtkWindow* window, std::function<void()> quit);

// GTK's debugging keys (Ctrl+Shift+I, Ctrl+Shift+D) do nothing in any window
// of the app while `held` answers true: the inspector they open lists every
// window and widget of the app and changes their properties, the prompt's and
// what waits behind it too. Otherwise they do what the user's GTK settings
// say. The latest call's `held` counts.
void holdDebuggingKeysWhile(std::function<bool()> held);

// The web view in front at a point of the window (window coordinates): the
// one that a pointer there reaches, or null (nothing, or something over it).
WebKitWebView* webViewInFrontAt(GtkWindow* window, double x, double y);
// The web view the back keys act on: the focused one when it is in front at
// its own centre, else the one in front at the window's centre.
WebKitWebView* backKeyTarget(GtkWindow* window);
// Goes back in `view` when it allows the back gesture and has a page to go
// back to; true when it went.
bool goBackWhereAllowed(WebKitWebView* view);

}  // namespace twk::platform::desktop
