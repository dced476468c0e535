#pragma once

// The GTK host's gestures: taps, long presses and drags as GTK gesture
// controllers on a node's outermost widget, a pager's swipes, a button's
// clicks. A signal finds its node again by identity, so a handler always runs
// as the latest rebuild left it. The arithmetic (long-press delay, drag
// values, which page a swipe goes to) is pure: callable without a display.

#include <gtk/gtk.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "ui/Node.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/WidgetRecords.h"

namespace twk::platform::desktop::host {

// What a signal of the host's widgets is told: the host (weakly) and the
// identity (or key) it is about.
struct HostSignal {
    std::weak_ptr<GtkHost::Impl> host;
    std::string identity;
};
// Connects `callback` (called with a HostSignal* as its data) to `instance`;
// the data lives as long as the connection. Returns the handler id.
gulong connectHostSignal(gpointer instance, const char* signal, GCallback callback, std::weak_ptr<GtkHost::Impl> host,
                         std::string identity);

// Adds, keeps or removes the record's tap, long-press and drag controllers
// as its modifiers say, on its outermost widget.
void syncGestures(const std::weak_ptr<GtkHost::Impl>& host, Record& r);
// Takes the record's gesture controllers off its widget.
void removeGestures(Record& r);
// Clicks of a button node's widget run the button's action; an activation
// of it (a reader's "click", a key) where a click could not reach it now
// (clickWouldReach, HostAccessibility.h) runs nothing.
void connectButton(GtkWidget* button, const std::weak_ptr<GtkHost::Impl>& host, const std::string& identity);
// Horizontal swipes over a pager's stack set its selection to the page beside.
void addPagerSwipe(GtkWidget* stack, const std::weak_ptr<GtkHost::Impl>& host, const std::string& identity);

// GTK fires a long press after the settings' long-press time (`pressTimeMs`)
// times a factor it keeps between 0.5 and 2: the factor for a minimum duration.
double longPressDelayFactor(double minimumDuration, int pressTimeMs);
// A drag's value after moving by (dx, dy) from where it started.
ui::DragValue dragValue(Point start, double dx, double dy);
// The page a swipe at velocity (vx, vy) goes to from page `current` of
// `count`: the next one for a swipe to the left, the one before for one to
// the right; none for a slow or mostly vertical swipe or past either end.
std::optional<std::size_t> swipedPage(double vx, double vy, std::size_t current, std::size_t count);

}  // namespace twk::platform::desktop::host
