#pragma once

typedef struct _GtkWindow GtkWindow;

namespace twk::platform::desktop {

// Makes Escape and Ctrl+W close `window` (as its close button or the window
// manager would: `gtk_window_close`), as they end the screen in front in the
// app's main window. They are seen before the focused widget, a page in the
// window included, so nothing inside it can keep the window open or act on
// them instead.
void closeOnEscapeAndCtrlW(GtkWindow* window);

}  // namespace twk::platform::desktop
