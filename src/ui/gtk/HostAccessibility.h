#pragma once

// The GTK host's side of keyboards and screen readers: every control it draws
// (a button, a tapped node) has an accessible role and name, takes focus and
// activates with Enter and Space; Escape and Ctrl+W run the exit command of
// the screen in front.

#include <gtk/gtk.h>

#include <memory>

#include "ui/Node.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/WidgetRecords.h"

namespace twk::platform::desktop::host {

// The accessible role of a record's outermost widget: a tab for a node marked
// as one, a button for another control, none (the widget's own) otherwise.
// A button node's widget is a button by itself.
std::optional<GtkAccessibleRole> controlRole(ui::NodeKind kind, const std::vector<const ui::Modifier*>& mods);

// Names the record's control, gives it its role while its widget is new, and
// lets a tapped node take focus and activate from the keyboard.
void syncAccessibility(const std::weak_ptr<GtkHost::Impl>& host, Record& r);
// Takes the record's keyboard activation off its widget.
void removeAccessibility(Record& r);

// Escape and Ctrl+W in `window` run the exit command of the host's screen in
// front (seen before the focused widget, so a page in a web view does not
// swallow them); with no screen in front they go on to the focused widget.
GtkEventController* addExitKeys(GtkWindow* window, const std::weak_ptr<GtkHost::Impl>& host);

}  // namespace twk::platform::desktop::host
