#pragma once

// What the GTK host presents over the root view: sheets, full-screen covers
// and pushed screens as layers of the host's overlay (in presentation order,
// under the toasts added on top), and alerts as message dialogs bound to their
// flag. Which presentations and alerts a tree shows, and which button an
// answer presses, are pure: callable without a display.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Node.h"
#include "ui/gtk/GtkHost.h"

namespace twk::platform::desktop::host {

struct ShownPresentation {
    const ui::Presentation* presentation;
    std::string identity;  // of the presented content
};

struct ShownAlert {
    const ui::AlertPresentation* alert;
    std::string key;  // the node's identity and the alert's position among its alerts
};

struct PresentedLayer {
    GtkWidget* layer = nullptr;  // referenced
    GtkWidget* panel = nullptr;  // a sheet's panel (child of layer)
    GtkWidget* holder = nullptr;
};

struct AlertEntry {
    GtkWidget* dialog = nullptr;
    const ui::AlertPresentation* alert = nullptr;
};

// Adds the presentations and alerts of the node's own modifiers that are
// shown now, in modifier order.
void collectShown(const ui::Node& node, std::vector<ShownPresentation>& shown, std::vector<ShownAlert>& alerts);

// The response that presses the alert button with this label (its position);
// an alert without buttons has one "OK" (0); none for another label.
std::optional<int> alertResponseFor(const std::vector<ui::AlertButton>& buttons, const std::string& label);
// The button a response presses: the one at that position; closing the
// dialog without a button (any other response) counts as the cancel button,
// as the platform does; null when there is none.
const ui::AlertButton* alertButtonFor(const std::vector<ui::AlertButton>& buttons, int response);
// The response Return gives (the alert's default button): its first regular
// button, else the cancel button closing it counts as, else its first (the
// one OK of an alert without buttons).
int alertDefaultResponse(const std::vector<ui::AlertButton>& buttons);

}  // namespace twk::platform::desktop::host
