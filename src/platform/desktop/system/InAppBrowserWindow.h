#pragma once

#include <string>

typedef struct _GtkWindow GtkWindow;

namespace twk::platform::desktop {

// The in-app browser's window over `parent`, the same size, loading `url`
// (an http or https address, isInAppBrowserUrl): a toolbar (back, forward,
// the page's title, close) above its own web view. Escape and Ctrl+W close
// it, the page's focus notwithstanding; a page that opens a window keeps to
// this one, and one that closes itself closes it. Not yet shown.
GtkWindow* buildInAppBrowserWindow(GtkWindow* parent, const std::string& url);

}  // namespace twk::platform::desktop
