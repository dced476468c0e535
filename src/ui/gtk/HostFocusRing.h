#pragma once

// The keyboard's focus ring on the GTK host's controls. Its colour stands out
// against the control's own fill and against what lies around the control:
// the outline drawn over it and the colour drawn behind it, looked for up the
// widget tree (a tab has no fill of its own; the bar behind it has one).
// What lies behind is known only once the tree is laid out, so the colour is
// chosen when a control takes the focus, and again after each rendering.

#include <gtk/gtk.h>

#include <optional>

#include "platform/values/Color.h"
#include "ui/gtk/HostModifiers.h"
#include "ui/gtk/HostStyle.h"

namespace twk::platform::desktop::host {

// Notes on `ringWidget`, the widget that draws a control's ring, what its
// colour is chosen against; `outer` is the control's outermost widget, around
// which what lies behind the control is looked for.
void noteFocusRing(GtkWidget* ringWidget, GtkWidget* outer, const ModifierPlan::Ring& ring);
// Notes the colour a widget paints over its whole box through its style (the
// root, a sheet's panel); none: it paints nothing.
void noteFill(GtkWidget* widget, const std::optional<Color>& fill);
// The colour noted for `widget` by noteFill; none when none was.
std::optional<Color> notedFill(GtkWidget* widget);
// The one colour drawn behind `control` over its whole box: what is drawn
// before it (a colour beneath it in a stack, a background) up the widget tree
// to `root`. None when that is not one known colour: a web page, a picture, a
// colour that lets what is behind it show through.
std::optional<Color> colourBehind(GtkWidget* control, GtkWidget* root);
// Gives the control that has the focus in `window` (under `root`) the ring
// that stands out there (focusRingLook).
void fitRingOfFocus(GtkWindow* window, GtkWidget* root, StyleSheets& styles);

}  // namespace twk::platform::desktop::host
