#pragma once

// How the keyboard and assistive technology reach a tree: the exit command of
// the screen in front, and the names a screen reader speaks for controls.
// Pure: read from the built tree, callable without a display.

#include <functional>
#include <string>

#include "ui/Node.h"

namespace twk::ui {

// The exit command of the screen in front, or none. Screens count in drawing
// order: the root's tree first (a node's backgrounds, the node, its
// children, then its overlays),
// then shown presentations in the order presented, each over what came
// before. A node's `onExitCommand` makes it a screen; a shown presentation is
// one too, ended by setting its flag false, unless its content holds a node
// with an exit command of its own, which then comes after it.
std::function<void()> frontExitCommand(const Node& root);

// The name a screen reader speaks for a control: an `accessibility` label;
// else the texts inside it, joined by blanks; else the name of the first image
// inside it (a named image's resource name, a system symbol with its dots as
// blanks, an icon identifier's last word without its "fa-" prefix and with
// its dashes as blanks); else its accessibility id; else empty.
std::string accessibleName(const Node& node);

// The node's accessibility modifier, or null.
const Accessibility* accessibilityOf(const Node& node);

}  // namespace twk::ui
