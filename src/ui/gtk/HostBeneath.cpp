// Platform widgets drawn beneath the root view before a node shows them, and
// the frame held over the window while such a widget repaints in its place.
//
// Why: a web view that is not in the window does not paint. Built during the
// splash but placed only when the main screen comes, the main web view used
// to show white for a while after the splash. Drawn beneath the splash it is
// realized and mapped, its page loads, lays out and paints there. A widget
// cannot change parents without being unrealized, and the engine draws nothing
// after that until it has painted for the new place (the web view adapter
// asks it for that paint each time the view is mapped), so the window keeps
// showing the frame from before the move until the widget draws again. Input
// during that hold ends it and reaches nothing beneath.
#include <algorithm>

#include "ui/gtk/HostImpl.h"
#include "ui/gtk/NodeBuilders.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop {

namespace hw = hostwidgets;

void GtkHost::drawBeneath(const ui::PlatformViewArgs& args) {
    Impl& host = *impl_;
    if (!args.object) return;
    GtkWidget* widget = host::platformWidget(host, args);
    if (!widget || gtk_widget_get_parent(widget)) return;  // shown by a node, or beneath already
    for (const auto& b : host.beneath)
        if (b.widget == widget) return;
    Impl::Beneath entry{GTK_WIDGET(g_object_ref(widget)), gtk_widget_get_can_target(widget) != FALSE,
                        gtk_widget_get_focusable(widget) != FALSE, gtk_widget_get_can_focus(widget) != FALSE};
    // Covered by the root view: no pointer or keyboard input reaches it
    // (not focusable alone would still let the focus move into it).
    gtk_widget_set_can_target(widget, FALSE);
    gtk_widget_set_focusable(widget, FALSE);
    gtk_widget_set_can_focus(widget, FALSE);
    host.beneath.push_back(entry);
    host.placeRoot();
}

bool GtkHost::holdingFrame() const { return impl_->heldFrame.picture != nullptr; }

void GtkHost::Impl::placeRoot() {
    std::vector<GtkWidget*> below;
    for (const auto& b : beneath) below.push_back(b.widget);
    hw::layerSetChildren(rootLayer, below, rootMain, {});
    watchBeneath(!beneath.empty());
}

// After each frame drawn while widgets are beneath: which of them drew.
// (Read then, not when a node takes one: by that time a rebuild may have
// asked for a new layout, and GTK has dropped what the widget drew.)
void GtkHost::Impl::watchBeneath(bool on) {
    if (!on) {
        if (beneathWatch) g_signal_handler_disconnect(beneathClock, beneathWatch);
        if (beneathClock) g_object_unref(beneathClock);
        beneathClock = nullptr;
        beneathWatch = 0;
        return;
    }
    if (beneathWatch) return;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(overlay);
    if (!clock) return;  // not in a shown window yet: the next rebuild looks again
    beneathClock = GDK_FRAME_CLOCK(g_object_ref(clock));
    beneathWatch = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                        for (auto& b : static_cast<Impl*>(data)->beneath)
                                            if (!b.painted) b.painted = drawsContent(b.widget);
                                    }),
                                    this);
}

void GtkHost::Impl::takeFromBeneath(GtkWidget* widget) {
    auto it = std::find_if(beneath.begin(), beneath.end(), [widget](const Beneath& b) { return b.widget == widget; });
    if (it == beneath.end()) return;
    const Beneath entry = *it;
    beneath.erase(it);
    gtk_widget_set_can_target(widget, entry.targetable);
    gtk_widget_set_focusable(widget, entry.focusable);
    gtk_widget_set_can_focus(widget, entry.canFocus);
    if (beneath.empty()) watchBeneath(false);
    // Hold the frame only for a widget that had painted: one that had not
    // shows nothing either way.
    if (!heldFrame.picture && (entry.painted || drawsContent(widget))) holdFrameUntilDrawn(widget);
    g_object_unref(entry.widget);
}

void GtkHost::Impl::holdFrameUntilDrawn(GtkWidget* widget) {
    GdkPaintable* live = gtk_widget_paintable_new(overlay);
    GdkPaintable* frozen = gdk_paintable_get_current_image(live);
    g_object_unref(live);
    heldFrame.picture = host::own(gtk_picture_new_for_paintable(frozen));
    g_object_unref(frozen);
    gtk_picture_set_can_shrink(GTK_PICTURE(heldFrame.picture), TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), heldFrame.picture);
    heldFrame.waitsFor = GTK_WIDGET(g_object_ref(widget));
    // What the user sees is the frame from before, not the screen beneath
    // it: a click or a key meant for what is seen must not reach a screen
    // not yet seen. The held frame takes the pointer itself, keys are stopped
    // on their way down, and either ends the hold, so that what follows goes
    // to the screen then in sight.
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double, double, gpointer data) {
                         gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                         static_cast<Impl*>(data)->endHoldSoon();
                     }),
                     this);
    gtk_widget_add_controller(heldFrame.picture, GTK_EVENT_CONTROLLER(click));
    heldFrame.keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(heldFrame.keys, GTK_PHASE_CAPTURE);
    g_signal_connect(heldFrame.keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer data) -> gboolean {
                         static_cast<Impl*>(data)->endHoldSoon();
                         return TRUE;
                     }),
                     this);
    // On the window, where keys start: the focus may be outside the overlay.
    GtkRoot* root = gtk_widget_get_root(overlay);
    heldFrame.keysOn = GTK_WIDGET(g_object_ref(root ? GTK_WIDGET(root) : overlay));
    gtk_widget_add_controller(heldFrame.keysOn, heldFrame.keys);
    // Each frame: has the widget painted in its new place?
    heldFrame.tick = gtk_widget_add_tick_callback(
        widget,
        +[](GtkWidget* w, GdkFrameClock*, gpointer data) -> gboolean {
            auto* self = static_cast<Impl*>(data);
            if (!drawsContent(w)) return G_SOURCE_CONTINUE;
            self->heldFrame.tick = 0;  // removed by returning
            self->releaseHeldFrame();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    heldFrame.timer = g_timeout_add(static_cast<guint>(options.frameHoldLimitSeconds * 1000), endHold, this);
}

gboolean GtkHost::Impl::endHold(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->heldFrame.timer = 0;
    self->releaseHeldFrame();
    return G_SOURCE_REMOVE;
}

// From an input handler of the held frame itself: it goes once the handler
// has returned.
void GtkHost::Impl::endHoldSoon() {
    if (heldFrame.timer) g_source_remove(heldFrame.timer);
    heldFrame.timer = g_timeout_add(0, endHold, this);
}

void GtkHost::Impl::releaseHeldFrame() {
    if (!heldFrame.picture) return;
    if (heldFrame.tick) gtk_widget_remove_tick_callback(heldFrame.waitsFor, heldFrame.tick);
    if (heldFrame.timer) g_source_remove(heldFrame.timer);
    gtk_widget_remove_controller(heldFrame.keysOn, heldFrame.keys);
    g_object_unref(heldFrame.keysOn);
    hw::detach(heldFrame.picture);
    g_object_unref(heldFrame.picture);
    g_object_unref(heldFrame.waitsFor);
    heldFrame = {};
}

}  // namespace twk::platform::desktop
