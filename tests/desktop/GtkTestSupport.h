#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "desktop/DesktopTestSupport.h"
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

// Waits until `w`'s window has painted `frames` frames that began after this
// call, so that what changed before it is laid out and drawn. False when the
// widget has no frame clock or the frames did not come within the limit.
inline bool waitForPaint(GtkWidget* w, int frames = 2, double limitSeconds = 10) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(w);
    if (!clock) return false;
    g_object_ref(clock);
    int painted = 0;
    const gulong id =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
    // Frames keep coming while it waits, whether or not anything changes.
    const guint tick = gtk_widget_add_tick_callback(
        w, +[](GtkWidget*, GdkFrameClock*, gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    const bool ok = spinUntil([&] { return painted >= frames; }, limitSeconds);
    gtk_widget_remove_tick_callback(w, tick);
    g_signal_handler_disconnect(clock, id);
    g_object_unref(clock);
    return ok;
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
