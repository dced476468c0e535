/*
 * Gives a GTK window a capture-phase shortcut controller whose two triggers activate the
 * window.close action.
 */
#include "platform/desktop/system/WindowCloseKeys.h"

#include <gtk/gtk.h>

namespace twk::platform::desktop {

void closeOnEscapeAndCtrlW(GtkWindow* window) {
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    for (const char* trigger : {"Escape", "<Control>w"})
        gtk_shortcut_controller_add_shortcut(
            GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), gtk_named_action_new("window.close")));
    // The window takes ownership of the controller here, so it is not released by this function.
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace twk::platform::desktop
