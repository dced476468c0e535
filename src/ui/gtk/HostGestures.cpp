/*
 * Turns GTK's gesture and button signals into the actions a node's modifiers and arguments hold.
 * syncGestures and the connect functions attach the handlers, each with a HostSignal; when one
 * fires, recordOf looks the record up again and the handler reads the action from it then. Drag
 * progress is kept in the record between signals, so begin, update and end work as one sequence.
 * Actions are copied before they are called, since one may rebuild the tree and with it the record
 * they came from.
 */
#include "ui/gtk/HostGestures.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ui/gtk/HostAccessibility.h"
#include "ui/gtk/HostImpl.h"
#include "ui/gtk/HostModifiers.h"

namespace twk::platform::desktop::host {

namespace {

// GLib calls this when the handler is disconnected or its instance goes away; until then the
// connection owns the HostSignal.
void dropHostSignal(gpointer data, GClosure*) { delete static_cast<HostSignal*>(data); }

// `keep` holds the host for as long as the calling handler runs, so the record returned is not
// lost with the host halfway through. Null when the host is gone or has no record of that
// identity, which the handlers take as nothing to do.
Record* recordOf(gpointer data, std::shared_ptr<GtkHost::Impl>& keep) {
    auto* g = static_cast<HostSignal*>(data);
    keep = g->host.lock();
    return keep ? keep->records.find(g->identity) : nullptr;
}

// A tap is a press and a release on the control: a press dragged off and
// released elsewhere does nothing (the release still ends the sequence, so
// nothing beneath takes it for a click of its own).
void onTapReleased(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    if (!r) return;
    const auto* tap = firstModifier<ui::OnTap>(r->mods);
    if (!tap || !tap->action) return;
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    GtkWidget* on = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    // On it: where a press would reach it (its empty parts let presses
    // through, so they are not on it either).
    if (!on || !gtk_widget_pick(on, x, y, GTK_PICK_DEFAULT)) return;
    auto action = tap->action;  // the handler may end in a rebuild
    action();
}

void onLongPressed(GtkGestureLongPress*, double, double, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    if (!r) return;
    const auto* press = firstModifier<ui::OnLongPress>(r->mods);
    if (!press || !press->action) return;
    auto action = press->action;
    action();
}

void onDragBegin(GtkGestureDrag*, double x, double y, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    if (!r) return;
    // A new press starts unrecognised, whatever the last drag left behind.
    r->dragRecognised = false;
    r->dragStartX = x;
    r->dragStartY = y;
}

void onDragUpdate(GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    if (!r) return;
    const auto* drag = firstModifier<ui::OnDrag>(r->mods);
    if (!drag) return;
    // The distance is measured in a straight line from the press: with a minimum of 10, an offset
    // of (6, 8) is just enough. Once recognised, a drag stays so even if the pointer comes back to
    // where it started.
    if (!r->dragRecognised && std::hypot(dx, dy) >= drag->minimumDistance) {
        r->dragRecognised = true;
        // Claiming takes the press away from the other gestures handling it, so it waits until the
        // movement is surely a drag; before that, a tap can still come of it.
        if (!drag->simultaneous) gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    }
    if (!r->dragRecognised || !drag->onChanged) return;
    auto changed = drag->onChanged;
    // The offsets count from the press and not from where the drag was recognised, so the first
    // value told already includes the minimum distance.
    changed(dragValue({r->dragStartX, r->dragStartY}, dx, dy));
}

void onDragEnd(GtkGestureDrag*, double dx, double dy, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    // A press that never moved far enough told nothing through onChanged, so it tells nothing
    // through onEnded either.
    if (!r || !r->dragRecognised) return;
    r->dragRecognised = false;
    const auto* drag = firstModifier<ui::OnDrag>(r->mods);
    if (!drag || !drag->onEnded) return;
    auto ended = drag->onEnded;
    ended(dragValue({r->dragStartX, r->dragStartY}, dx, dy));
}

// Marks a button whose last activation (a reader's "click", a key) came
// where a click could not reach it: the click it ends in does nothing.
constexpr const char* kRefusedActivation = "twk-refused-activation";

// GTK's own handler has run first: on a realized button it clicks once the
// press animation is over.
void onButtonActivate(GtkButton* button, gpointer data) {
    auto* g = static_cast<HostSignal*>(data);
    const auto host = g->host.lock();
    GtkWidget* w = GTK_WIDGET(button);
    // A host that is gone, or has no overlay to test against, refuses as well. A button that is
    // not realized is left unmarked, so no mark waits there for a later click.
    const bool refused = gtk_widget_get_realized(w) && !(host && host->overlay && clickWouldReach(host->overlay, w));
    // Storing zero takes the mark off, so an activation that is let through also clears what an
    // earlier one left.
    g_object_set_data(G_OBJECT(button), kRefusedActivation, GINT_TO_POINTER(refused ? 1 : 0));
}

void onButtonClicked(GtkButton* button, gpointer data) {
    // Stealing reads the mark and removes it in one step: it stops one click, and the next one
    // runs the action.
    if (g_object_steal_data(G_OBJECT(button), kRefusedActivation)) return;
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    // The identity is looked up afresh and may by now belong to another kind of node, so the kind
    // is checked before its arguments are read as a button's.
    if (!r || !r->node || r->node->kind() != ui::NodeKind::button) return;
    auto action = r->node->args<ui::ButtonArgs>().action;
    if (action) action();
}

// A button shows it is held while the press is on it: its label dims (the
// host's style for "twk-held"), and is drawn as before once the press is
// released or dragged off. GTK's own :active stays on a button dragged off.
void showHeld(GtkGesture* gesture, GdkEventSequence* sequence, gpointer) {
    GtkWidget* button = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    double x = 0, y = 0;
    // Runs at the press and at each move, so the class comes back when the pointer returns to the
    // button still pressed.
    const bool on = gtk_gesture_is_active(gesture) && gtk_gesture_get_point(gesture, sequence, &x, &y) &&
                    gtk_widget_contains(button, x, y);
    if (on) gtk_widget_add_css_class(button, "twk-held");
    else gtk_widget_remove_css_class(button, "twk-held");
}

// Serves both "end" and "cancel": a press taken over by another gesture, such as a scroll around
// the button, must not leave the label dimmed.
void endHeld(GtkGesture* gesture, GdkEventSequence*, gpointer) {
    gtk_widget_remove_css_class(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), "twk-held");
}

void onSwipe(GtkGestureSwipe*, double vx, double vy, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    if (!r || !r->node || r->node->kind() != ui::NodeKind::pager || !r->part) return;
    GtkStack* stack = GTK_STACK(r->part);
    GtkWidget* visible = gtk_stack_get_visible_child(stack);
    std::vector<GtkWidget*> pages;
    // The pages are the stack's children in order, so a page's place in this list is the index
    // swipedPage works with.
    for (GtkWidget* c = gtk_widget_get_first_child(r->part); c; c = gtk_widget_get_next_sibling(c)) pages.push_back(c);
    auto it = std::find(pages.begin(), pages.end(), visible);
    if (it == pages.end()) return;
    const auto index = swipedPage(vx, vy, static_cast<std::size_t>(it - pages.begin()), pages.size());
    if (!index) return;
    auto selection = r->node->args<ui::PagerArgs>().selection;
    // Only the selection is set here; the stack is not switched by this handler.
    selection.set(pageTag(pages[*index], static_cast<int>(*index)));
}

// Adds a gesture of this type to `w` with its signals connected, or takes
// it off, as `wanted` says.
template <std::size_t N>
void syncController(GtkEventController*& controller, GtkWidget* w, bool wanted, GtkGesture* (*make)(),
                    const std::pair<const char*, GCallback> (&signals)[N], const std::weak_ptr<GtkHost::Impl>& host,
                    const std::string& identity) {
    // A controller that is there already is kept, so a rebuild does not break off a gesture in
    // progress. Its handlers read the modifiers when they run and need no reconnecting.
    if (wanted && !controller) {
        GtkGesture* g = make();
        for (const auto& [signal, callback] : signals) connectHostSignal(g, signal, callback, host, identity);
        controller = GTK_EVENT_CONTROLLER(g);
        // The widget takes over the reference, so the record's pointer is only borrowed and must
        // be cleared when the controller is removed.
        gtk_widget_add_controller(w, controller);
    } else if (!wanted && controller) {
        gtk_widget_remove_controller(w, std::exchange(controller, nullptr));
    }
}

GtkGesture* primaryClick() {
    GtkGesture* g = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(g), GDK_BUTTON_PRIMARY);
    return g;
}

}  // namespace

gulong connectHostSignal(gpointer instance, const char* signal, GCallback callback, std::weak_ptr<GtkHost::Impl> host,
                         std::string identity) {
    return g_signal_connect_data(instance, signal, callback, new HostSignal{std::move(host), std::move(identity)},
                                 dropHostSignal, GConnectFlags(0));
}

void removeGestures(Record& r) {
    // Works on the widget the controllers were added to, which may no longer be the record's
    // outermost one. That widget must still exist at this point.
    if (!r.gestureWidget) return;
    for (GtkEventController** c : {&r.tap, &r.longPress, &r.drag})
        if (*c) gtk_widget_remove_controller(r.gestureWidget, std::exchange(*c, nullptr));
}

void syncGestures(const std::weak_ptr<GtkHost::Impl>& host, Record& r) {
    const auto* tap = firstModifier<ui::OnTap>(r.mods);
    const auto* press = firstModifier<ui::OnLongPress>(r.mods);
    const auto* drag = firstModifier<ui::OnDrag>(r.mods);
    // Has to come before gestureWidget is overwritten, as the old widget is needed to take its
    // controllers off. They are then made anew on the new one.
    if (r.gestureWidget != r.outer) removeGestures(r);
    r.gestureWidget = r.outer;
    if (!r.outer) return;

    static const std::pair<const char*, GCallback> tapSignals[] = {{"released", G_CALLBACK(onTapReleased)}};
    static const std::pair<const char*, GCallback> pressSignals[] = {{"pressed", G_CALLBACK(onLongPressed)}};
    static const std::pair<const char*, GCallback> dragSignals[] = {{"drag-begin", G_CALLBACK(onDragBegin)},
                                                                    {"drag-update", G_CALLBACK(onDragUpdate)},
                                                                    {"drag-end", G_CALLBACK(onDragEnd)}};
    syncController(r.tap, r.outer, tap, primaryClick, tapSignals, host, r.identity);
    syncController(r.longPress, r.outer, press, gtk_gesture_long_press_new, pressSignals, host, r.identity);
    // Set on every sync and not just when the controller is made, so a kept controller follows a
    // changed minimum duration. The same holds for the drag's phase below.
    if (press) {
        // Stays in use when the widget has no settings to ask.
        int pressTime = 500;
        if (GtkSettings* settings = gtk_widget_get_settings(r.outer))
            g_object_get(settings, "gtk-long-press-time", &pressTime, nullptr);
        gtk_gesture_long_press_set_delay_factor(GTK_GESTURE_LONG_PRESS(r.longPress),
                                                longPressDelayFactor(press->minimumDuration, pressTime));
    }
    syncController(r.drag, r.outer, drag, gtk_gesture_drag_new, dragSignals, host, r.identity);
    if (drag) {
        // Recognised together with the gestures inside: see the events first
        // and never claim them.
        gtk_event_controller_set_propagation_phase(r.drag, drag->simultaneous ? GTK_PHASE_CAPTURE : GTK_PHASE_BUBBLE);
    }
}

void connectButton(GtkWidget* button, const std::weak_ptr<GtkHost::Impl>& host, const std::string& identity) {
    // "activate" comes before the click it leads to, so onButtonActivate has left its mark by the
    // time onButtonClicked looks for it.
    connectHostSignal(button, "activate", G_CALLBACK(onButtonActivate), host, identity);
    connectHostSignal(button, "clicked", G_CALLBACK(onButtonClicked), host, identity);
    // Follows the press without taking it: the button's own gesture clicks.
    GtkGesture* held = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(held), GDK_BUTTON_PRIMARY);
    // In the capture phase this gesture sees the press before the button's own one can claim it.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(held), GTK_PHASE_CAPTURE);
    g_signal_connect(held, "begin", G_CALLBACK(showHeld), nullptr);
    g_signal_connect(held, "update", G_CALLBACK(showHeld), nullptr);
    g_signal_connect(held, "end", G_CALLBACK(endHeld), nullptr);
    g_signal_connect(held, "cancel", G_CALLBACK(endHeld), nullptr);
    gtk_widget_add_controller(button, GTK_EVENT_CONTROLLER(held));
}

// To be called once for a stack: nothing here looks for a swipe added earlier, and a second one
// would answer the same swipe again.
void addPagerSwipe(GtkWidget* stack, const std::weak_ptr<GtkHost::Impl>& host, const std::string& identity) {
    auto* swipe = gtk_gesture_swipe_new();
    connectHostSignal(swipe, "swipe", G_CALLBACK(onSwipe), host, identity);
    gtk_widget_add_controller(stack, GTK_EVENT_CONTROLLER(swipe));
}

double longPressDelayFactor(double minimumDuration, int pressTimeMs) {
    // With a press time of 500 ms, a minimum of 0.8 s gives 800 / 500 = 1.6; a minimum of 2 s
    // gives 4, held to 2, so the press fires after one second. A press time of zero or less counts
    // as 1 ms to keep the division valid.
    return std::clamp(minimumDuration * 1000.0 / std::max(1, pressTimeMs), 0.5, 2.0);
}

ui::DragValue dragValue(Point start, double dx, double dy) {
    // The translation, the start and the present location: from (10, 20) moved by (5, -3), the
    // location is (15, 17).
    return ui::DragValue{{dx, dy}, start, {start.x + dx, start.y + dy}};
}

std::optional<std::size_t> swipedPage(double vx, double vy, std::size_t current, std::size_t count) {
    // Velocities are in pixels per second. (-300, 50) on page 1 of 3 goes to page 2, (-80, 0) is
    // too slow, and (100, 300) is mostly vertical. The ends are tested before stepping, as an
    // unsigned index would wrap below zero.
    if (std::abs(vx) < std::abs(vy) || std::abs(vx) < 100) return std::nullopt;
    if (vx < 0) return current + 1 < count ? std::optional<std::size_t>(current + 1) : std::nullopt;
    return current > 0 ? std::optional<std::size_t>(current - 1) : std::nullopt;
}

}  // namespace twk::platform::desktop::host
