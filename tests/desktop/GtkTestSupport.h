#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/NotificationCenter.h"
#include "platform/Services.h"
#include "platform/desktop/system/GLibMainQueue.h"

namespace twk::desktop_test {

// Whether GTK has a display (initialised once).
inline bool haveDisplay() {
    static const bool ok = gtk_init_check();
    return ok;
}

// The ports a GTK host needs: the GLib main queue and a notification centre
// (every other member is its stand-in until the caller fills it).
inline platform::Services hostServices() {
    platform::Services s;
    s.mainQueue = std::make_shared<platform::desktop::GLibMainQueue>();
    s.notifications = std::make_shared<platform::NotificationCenter>();
    return s;
}

// The first widget at or under `w`, in tree order, for which `matches` holds.
template <class Predicate>
GtkWidget* findWidget(GtkWidget* w, Predicate matches) {
    if (!w) return nullptr;
    if (matches(w)) return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = findWidget(c, matches)) return found;
    return nullptr;
}

// The text of the first label at or under `w`.
inline std::string labelText(GtkWidget* w) {
    if (!w) return "<no widget>";
    GtkWidget* label = findWidget(w, [](GtkWidget* c) { return GTK_IS_LABEL(c); });
    return label ? gtk_label_get_text(GTK_LABEL(label)) : "<no label>";
}

// The event controller of `type` on `w` itself, or null.
inline GtkEventController* controllerOf(GtkWidget* w, GType type) {
    GListModel* list = gtk_widget_observe_controllers(w);
    GtkEventController* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(list) && !found; ++i) {
        auto* c = GTK_EVENT_CONTROLLER(g_list_model_get_item(list, i));
        if (G_TYPE_CHECK_INSTANCE_TYPE(c, type)) found = c;
        g_object_unref(c);
    }
    g_object_unref(list);
    return found;
}

}  // namespace twk::desktop_test
