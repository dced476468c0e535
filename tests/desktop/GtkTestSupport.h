#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/DesktopTestSupport.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"
#include "platform/WebViewPort.h"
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

// The top-level windows on screen whose widget name is `name` (an app's
// dialogs: "twk-alert"), oldest first.
inline std::vector<GtkWindow*> windowsShownNamed(const char* name) {
    std::vector<GtkWindow*> out;
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(windows, i));
        g_object_unref(window);  // the list keeps it
        if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(window)), name) == 0 && gtk_widget_get_mapped(GTK_WIDGET(window)))
            out.push_back(window);
    }
    return out;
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

// Evaluates `script` in `view` and waits for its answer up to `limitSeconds`
// (give heavy work on the page more); none when it has not come by then. The
// answer is written where its completion keeps it alive, so one that comes
// after the wait gave up never lands in a caller that has returned.
inline std::optional<platform::ScriptResult> evaluateAndWait(platform::WebViewPort& view, const std::string& script,
                                                             double limitSeconds = 20) {
    return answerOf<platform::ScriptResult>(
        [&](std::function<void(platform::ScriptResult)> answer) {
            view.evaluateJavaScript(script, [answer](const platform::ScriptResult& result) { answer(result); });
        },
        limitSeconds);
}

// A GLib source of the test's own (a timeout that watches the screen),
// removed when the scope that added it ends, however it ends: a failed
// assertion returns early, and the source's callback, handed the test's
// locals, must never run after them.
class ScopedSource {
public:
    explicit ScopedSource(guint id) : id_(id) {}
    ~ScopedSource() { remove(); }
    ScopedSource(const ScopedSource&) = delete;
    ScopedSource& operator=(const ScopedSource&) = delete;
    // Removes it now (once).
    void remove() {
        if (id_) g_source_remove(std::exchange(id_, 0));
    }

private:
    guint id_;
};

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

// How many warnings and critical messages GTK and GLib have logged in this
// process so far (they are still written out as usual).
inline int loggedWarnings() {
    static std::atomic<int> count{0};
    static const bool installed = [] {
        g_log_set_writer_func(
            [](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
                if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) ++count;
                return g_log_writer_default(level, fields, n, nullptr);
            },
            nullptr, nullptr);
        return true;
    }();
    (void)installed;
    return count.load();
}

// The lines a label shows as laid out now: each line's text, its width in
// pixels, and how many glyphs it draws beyond its characters (a hyphen added
// at a break).
struct ShownLine {
    std::string text;
    int width = 0;
    int added = 0;
};
inline std::vector<ShownLine> shownLines(GtkWidget* label) {
    std::vector<ShownLine> out;
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    const char* text = pango_layout_get_text(layout);
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        auto* line = static_cast<PangoLayoutLine*>(l->data);
        PangoRectangle logical;
        pango_layout_line_get_pixel_extents(line, nullptr, &logical);
        ShownLine shown{std::string(text + line->start_index, static_cast<std::size_t>(line->length)), logical.width};
        for (GSList* r = line->runs; r; r = r->next) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            const auto letters = static_cast<int>(g_utf8_strlen(text + run->item->offset, run->item->length));
            shown.added += std::max(0, run->glyphs->num_glyphs - letters);
        }
        out.push_back(std::move(shown));
    }
    return out;
}

}  // namespace twk::desktop_test
