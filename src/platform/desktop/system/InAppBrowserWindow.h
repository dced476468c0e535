#pragma once

#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace twk::platform::desktop {

// The in-app browser's window over `parent`, the same size, loading `url`
// (an http or https address, isInAppBrowserUrl): a toolbar (back, forward,
// the page's title, close) above its own web view. Escape and Ctrl+W close
// it, the page's focus notwithstanding; a page that opens a window keeps to
// this one, and one that closes itself closes it. `keyboardOrder`, when
// given, orders its keyboard (the window, its web view). Not yet shown.
GtkWindow* buildInAppBrowserWindow(GtkWindow* parent, const std::string& url,
                                   const std::function<void(GtkWindow*, GtkWidget*)>& keyboardOrder = {});

}  // namespace twk::platform::desktop
