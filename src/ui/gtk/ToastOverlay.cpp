/*
 * Builds a toast as a CSS-styled box around a label, adds it to an overlay fully transparent, and
 * takes it off again on request. The style sheet is installed once per display, and a data key on
 * the box lets isToast recognise it later.
 */
#include "ui/gtk/ToastOverlay.h"

#include "ui/gtk/HostWidgets.h"

namespace twk::platform::desktop {

namespace {
const char* const kToastCss =
    "box.twk-toast { background-color: rgba(0,0,0,0.8); border-radius: 25px; padding: 15px; }\n"
    "box.twk-toast > label { color: white; font-size: 10px; }\n";
const char* const kToastKey = "twk-toast";
}  // namespace

GtkWidget* addToast(GtkOverlay* overlay, const std::string& message) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(overlay));
    // The stored provider doubles as the installed flag, so later toasts on this display skip the
    // block. The display takes over the creation reference and drops it when the data goes.
    if (!g_object_get_data(G_OBJECT(display), "twk-toast-css")) {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, kToastCss, -1);
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
        g_object_set_data_full(G_OBJECT(display), "twk-toast-css", provider, g_object_unref);
    }

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(box, "twk-toast");
    gtk_widget_set_overflow(box, GTK_OVERFLOW_HIDDEN);
    GtkWidget* label = gtk_label_new(message.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    // Breaks inside a word only when the word alone is too wide for a line, as a long URL can be.
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_xalign(GTK_LABEL(label), 0.5f);
    // An empty label still has a line's height; the box is then the insets alone.
    gtk_widget_set_visible(label, !message.empty());
    gtk_box_append(GTK_BOX(box), label);

    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_END);
    gtk_widget_set_margin_bottom(box, 40);
    gtk_widget_set_opacity(box, 0);
    g_object_set_data(G_OBJECT(box), kToastKey, GINT_TO_POINTER(1));
    hostwidgets::placeOverlayChildrenByHeightForWidth(overlay);
    gtk_overlay_add_overlay(overlay, box);
    return box;
}

void removeToast(GtkWidget* toast) {
    // The parent check makes a repeated call do nothing, as long as the pointer still refers to a
    // live widget.
    if (toast && gtk_widget_get_parent(toast)) hostwidgets::detach(toast);
}

bool isToast(GtkWidget* widget) { return widget && g_object_get_data(G_OBJECT(widget), kToastKey); }

}  // namespace twk::platform::desktop
