#include "desktop/LaunchProblemWindow.h"

#include <gtk/gtk.h>

#include <iostream>
#include <utility>

#include "core/TarnwickConfig.h"
#include "platform/values/Characters.h"

namespace twk::desktop_app {

namespace {

using Quit = std::function<void()>;

void callQuit(gpointer data) {
    const auto& quit = *static_cast<Quit*>(data);
    if (quit) quit();
}

}  // namespace

void showLaunchProblem(GtkWindow* window, const std::string& reason, std::function<void()> quit) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_margin_top(box, 24);
    gtk_widget_set_margin_bottom(box, 24);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);

    GtkWidget* heading = gtk_label_new("The app cannot start");
    gtk_widget_add_css_class(heading, "title-2");
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_box_append(GTK_BOX(box), heading);

    // A path or a file name can be one long word: wrap anywhere rather than
    // widen the window past the screen. The line quotes the configuration's
    // own keys and values: shown as one paragraph whose direction controls
    // are taken out and whose right-to-left text is isolated, as the inbox
    // shows outside text, so a value cannot reorder the line or add lines.
    const std::string shown = platform::isolatedForDisplay(platform::blankedLineBreaks(reason));
    GtkWidget* label = gtk_label_new(shown.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_vexpand(label, TRUE);
    gtk_widget_set_valign(label, GTK_ALIGN_START);
    gtk_widget_set_name(label, "launch-problem-reason");
    gtk_box_append(GTK_BOX(box), label);

    GtkWidget* button = gtk_button_new_with_label("Quit");
    gtk_widget_set_halign(button, GTK_ALIGN_END);
    gtk_box_append(GTK_BOX(box), button);

    // One copy of `quit`, owned by the window, shared by both ways out.
    auto* held = new Quit(std::move(quit));
    g_object_set_data_full(
        G_OBJECT(window), "twk-launch-problem-quit", held, +[](gpointer data) { delete static_cast<Quit*>(data); });
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(callQuit), held);
    g_signal_connect_swapped(window, "close-request", G_CALLBACK(+[](gpointer data) -> gboolean {
                                 callQuit(data);
                                 return TRUE;  // the application's end takes the window with it
                             }),
                             held);

    // The keys that close a window, as on the app's own window: Return
    // presses the default button; Escape, Ctrl+W and Ctrl+Q quit as well.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_GLOBAL);
    for (const char* trigger : {"Escape", "<Control>w", "<Control>q"}) {
        GtkShortcutAction* action = gtk_callback_action_new(
            +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                callQuit(data);
                return TRUE;
            },
            held, nullptr);
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                             gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), action));
    }
    gtk_widget_add_controller(GTK_WIDGET(window), keys);

    gtk_window_set_child(window, box);
    gtk_window_set_default_widget(window, button);
    // Focus on the label would select its whole text at once.
    gtk_window_set_focus(window, button);
}

void sayWhyNoDisplay(const std::filesystem::path& config) {
    core::TarnwickConfig::setConfigFile(config);
    core::TarnwickConfig::shared().loadAppConfig();
    if (const auto& problem = core::TarnwickConfig::launchProblem()) std::cerr << *problem << "\n";
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    const char* x11 = g_getenv("DISPLAY");
    const char* named = wayland && *wayland ? wayland : x11 && *x11 ? x11 : nullptr;
    if (named) std::cerr << "tarnwick: cannot open the display " << named << "\n";
    else std::cerr << "tarnwick: no display to show the app on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
}

}  // namespace twk::desktop_app
