#pragma once

// What a screen reader reads of the host is what the eye can see: a widget
// that lies wholly under what is drawn over it opaquely (a screen over the
// whole window, the bars under a sheet, the page drawn beneath the root
// view) and a page of a paged view that is not shown are hidden from it,
// whatever they hold. What shows in part stays, dimmed or not: a page above a
// half-height sheet is still in sight.

#include <gtk/gtk.h>

#include "ui/gtk/HostFrameClock.h"

namespace twk::platform::desktop::host {

// Hides from screen readers what under `root` is wholly covered or not drawn,
// and shows again what is no longer. Opaque is a fill of one colour without
// transparency, on a widget at full opacity and not turned: a shape's fill (a
// rounded one's corners left out; circles and ellipses not counted) or a
// fill noted for a widget (noteFill). Pictures, pages and what a platform
// view draws are taken as letting what is beneath show, and a platform
// view's inside is its own. A widget scrolled out of its scroll view or
// taking no room is judged with what holds it.
void hideCovered(GtkWidget* root);

// Runs hideCovered on `root` after each frame of `window` that laid anything
// out (a screen came, a sheet slid, a paged view turned), or after a frame
// following stale().
class CoverWatch {
public:
    CoverWatch(GtkWindow* window, GtkWidget* root);
    // The host's widgets changed: look again after the next frame.
    void stale() { stale_ = true; }

private:
    GtkWidget* root_;
    bool stale_ = true;
    FrameClockWatch frames_;
};

}  // namespace twk::platform::desktop::host
