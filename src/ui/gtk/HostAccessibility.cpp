#include "ui/gtk/HostAccessibility.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "ui/Accessibility.h"
#include "ui/gtk/HostFocusRing.h"
#include "ui/gtk/HostGestures.h"
#include "ui/gtk/HostImpl.h"
#include "ui/gtk/HostModifiers.h"

namespace twk::platform::desktop::host {

namespace {

// Marks a widget whose role the host has decided: a role can be given only
// before the widget is first realized, so it is decided once.
constexpr const char* kRoleDecided = "twk-role-decided";
// The style class of a widget the host made focusable (its focus ring).
constexpr const char* kFocusableClass = "twk-focusable";
// Marks a widget that takes the focus by its own rules (takesFocusByItsOwnRules).
constexpr const char* kOwnFocusRules = "twk-own-focus-rules";

// The action group a tapped view offers assistive tools (a reader's
// "activate", voice control, switch access): GTK's bridge offers a widget's
// own actions, by their full names ("control.click").
constexpr const char* kControlActions = "control";
constexpr const char* kClickAction = "click";

// Marks a widget that draws what a node named for screen readers.
constexpr const char* kNamed = "twk-a11y-named";
// Marks a widget the host hid from screen readers: 1 hidden, 2 shown.
constexpr const char* kHiddenState = "twk-a11y-hidden";
// Why: it only draws (hideWhatOnlyDraws), it lies under what is drawn over
// it (markCovered), or its content is held back (holdFromReaders).
constexpr const char* kOnlyDraws = "twk-a11y-only-draws";
constexpr const char* kCovered = "twk-a11y-covered";
constexpr const char* kHeld = "twk-a11y-held";
// Marks a widget a platform view's provider made (a web view, a video): its
// own inside is its own.
constexpr const char* kForeign = "twk-foreign-widget";

bool takesOwnFocus(GtkWidget* w) { return g_object_get_data(G_OBJECT(w), kOwnFocusRules) != nullptr; }

// Whether `w` by itself is something a person acts on or reads.
bool presentsItself(GtkWidget* w) {
    if (gtk_widget_get_focusable(w) || takesOwnFocus(w) || g_object_get_data(G_OBJECT(w), kForeign) ||
        g_object_get_data(G_OBJECT(w), kNamed))
        return true;
    if (GTK_IS_LABEL(w)) {
        const char* text = gtk_label_get_text(GTK_LABEL(w));
        return text && *text;
    }
    switch (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w))) {
        case GTK_ACCESSIBLE_ROLE_BUTTON:
        case GTK_ACCESSIBLE_ROLE_TAB:
        case GTK_ACCESSIBLE_ROLE_CHECKBOX:
        case GTK_ACCESSIBLE_ROLE_RADIO:
        case GTK_ACCESSIBLE_ROLE_SWITCH:
        case GTK_ACCESSIBLE_ROLE_LINK:
        case GTK_ACCESSIBLE_ROLE_TEXT_BOX:
        case GTK_ACCESSIBLE_ROLE_SEARCH_BOX:
        case GTK_ACCESSIBLE_ROLE_SPIN_BUTTON:
        case GTK_ACCESSIBLE_ROLE_SLIDER:
        case GTK_ACCESSIBLE_ROLE_PROGRESS_BAR:
        case GTK_ACCESSIBLE_ROLE_MENU_ITEM:
        case GTK_ACCESSIBLE_ROLE_ALERT: return true;
        default: return false;
    }
}

void syncHidden(GtkWidget* w) {
    const bool hidden = g_object_get_data(G_OBJECT(w), kOnlyDraws) || g_object_get_data(G_OBJECT(w), kCovered) ||
                        g_object_get_data(G_OBJECT(w), kHeld);
    const gpointer want = GINT_TO_POINTER(hidden ? 1 : 2);
    if (g_object_get_data(G_OBJECT(w), kHiddenState) == want) return;
    g_object_set_data(G_OBJECT(w), kHiddenState, want);
    gtk_accessible_update_state(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_STATE_HIDDEN, hidden, -1);
}

void setHidden(GtkWidget* w, bool onlyDraws) {
    g_object_set_data(G_OBJECT(w), kOnlyDraws, GINT_TO_POINTER(onlyDraws ? 1 : 0));
    syncHidden(w);
}

// Hides the parts of `w` that only draw; whether anything under `w` (or `w`
// itself) is left for a screen reader.
bool hideDrawingLayers(GtkWidget* w) {
    // The toolkit keeps a widget that is not shown out of the tree itself.
    if (!gtk_widget_get_visible(w)) {
        g_object_set_data(G_OBJECT(w), kHiddenState, nullptr);
        return false;
    }
    // A platform view's widget is presented as its maker presents it.
    if (g_object_get_data(G_OBJECT(w), kForeign)) return true;
    bool kept = presentsItself(w);
    // What lies under what is drawn over it leaves nothing to read either.
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        kept = (hideDrawingLayers(c) && !g_object_get_data(G_OBJECT(c), kCovered)) || kept;
    const bool coming = !g_object_get_data(G_OBJECT(w), kHiddenState);
    setHidden(w, !kept);
    if (kept && coming && gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w)) == GTK_ACCESSIBLE_ROLE_ALERT) {
        // GTK tells the accessibility bus of a widget's changes only once
        // the widget is known there (a reader read it, or its focus ability
        // changed), and of a widget added not at all: an alert coming in is
        // made known, then hidden and shown, which a reader hears as a child
        // added and announces.
        const gboolean focusable = gtk_widget_get_focusable(w);
        gtk_widget_set_focusable(w, !focusable);
        gtk_widget_set_focusable(w, focusable);
        gtk_accessible_update_state(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        gtk_accessible_update_state(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_STATE_HIDDEN, FALSE, -1);
    }
    return kept;
}

// The widget taking its own focus at or around `w`, or null.
GtkWidget* pageAround(GtkWidget* w) {
    for (GtkWidget* a = w; a; a = gtk_widget_get_parent(a))
        if (takesOwnFocus(a)) return a;
    return nullptr;
}

// Set while the host moves the focus itself: in reading order, or keeping
// the keyboard in front (any other move is someone else's: a page's engine
// handing the keyboard on).
bool hostMovesFocus = false;

// Gives `w` the focus as the host's own move; whether it took it.
bool grabAsHost(GtkWidget* w) {
    hostMovesFocus = true;
    const bool took = gtk_widget_grab_focus(w);
    hostMovesFocus = false;
    return took;
}

// Where the focus of each window was before its last move (weakly held).
constexpr const char* kLastFocus = "twk-last-focus";

// The controls the keyboard left as screens came over them, the latest last
// (weakly held): a screen opened from another screen's control, or the
// screen the keyboard is on sliding out of the window as it closes, adds one
// over the one the first screen covers.
constexpr const char* kCoveredFocus = "twk-covered-focus";
// As many as screens stacked over one another leave, and then some.
constexpr std::size_t kMaxCoveredFocus = 16;

class WeakWidget {
public:
    explicit WeakWidget(GtkWidget* widget) { g_weak_ref_init(&ref_, widget); }
    ~WeakWidget() { g_weak_ref_clear(&ref_); }
    WeakWidget(const WeakWidget&) = delete;
    WeakWidget& operator=(const WeakWidget&) = delete;
    // The widget, or null once it has gone.
    GtkWidget* get() {
        auto* w = static_cast<GtkWidget*>(g_weak_ref_get(&ref_));
        if (w) g_object_unref(w);  // only compared and focused, on the main thread
        return w;
    }

private:
    GWeakRef ref_;
};
using CoveredFocus = std::vector<std::unique_ptr<WeakWidget>>;

CoveredFocus& coveredFocus(GtkWindow* window) {
    auto* covered = static_cast<CoveredFocus*>(g_object_get_data(G_OBJECT(window), kCoveredFocus));
    if (!covered) {
        covered = new CoveredFocus;
        g_object_set_data_full(
            G_OBJECT(window), kCoveredFocus, covered, +[](gpointer data) { delete static_cast<CoveredFocus*>(data); });
    }
    return *covered;
}

// The widget held weakly on `window` under `key`, or null.
GtkWidget* remembered(GObject* window, const char* key) {
    auto* ref = static_cast<GWeakRef*>(g_object_get_data(window, key));
    auto* w = ref ? static_cast<GtkWidget*>(g_weak_ref_get(ref)) : nullptr;
    if (w) g_object_unref(w);  // only compared and focused, on the main thread
    return w;
}

void setRemembered(GObject* window, const char* key, GtkWidget* widget) {
    auto* ref = static_cast<GWeakRef*>(g_object_get_data(window, key));
    if (!ref) {
        ref = g_new0(GWeakRef, 1);
        g_weak_ref_init(ref, nullptr);
        g_object_set_data_full(
            window, key, ref, +[](gpointer data) {
                g_weak_ref_clear(static_cast<GWeakRef*>(data));
                g_free(data);
            });
    }
    g_weak_ref_set(ref, widget);
}

GtkWidget* lastFocus(GObject* window) { return remembered(window, kLastFocus); }
void setLastFocus(GObject* window, GtkWidget* focus) { setRemembered(window, kLastFocus, focus); }

// Runs the tap handler of the record `data` names, as a click on it does;
// whether it has one.
bool runTap(gpointer data) {
    auto* g = static_cast<HostSignal*>(data);
    auto host = g->host.lock();
    Record* r = host ? host->records.find(g->identity) : nullptr;
    if (!r) return false;
    const auto* tap = firstModifier<ui::OnTap>(r->mods);
    if (!tap || !tap->action) return false;
    auto action = tap->action;  // the handler may end in a rebuild
    action();
    return true;
}

gboolean onActivateKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
    if (state & (GDK_CONTROL_MASK | GDK_ALT_MASK)) return FALSE;
    if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter &&
        keyval != GDK_KEY_space && keyval != GDK_KEY_KP_Space)
        return FALSE;
    return runTap(data);
}

// An assistive tool's click: what a click on the control does now, nothing
// where a click could not reach it.
void onClickAction(GSimpleAction*, GVariant*, gpointer data) {
    auto* g = static_cast<HostSignal*>(data);
    auto host = g->host.lock();
    const Record* r = host ? host->records.find(g->identity) : nullptr;
    if (!r || !r->outer || !host->overlay || !clickWouldReach(host->overlay, r->outer)) return;
    runTap(data);
}

gboolean runExitCommand(GtkWidget*, GVariant*, gpointer data) {
    auto* g = static_cast<HostSignal*>(data);
    auto host = g->host.lock();
    if (!host || !host->runtime) return FALSE;
    auto command = ui::frontExitCommand(host->runtime->tree());
    if (!command) return FALSE;
    command();
    return TRUE;
}

void collectControls(GtkWidget* w, std::vector<GtkWidget*>& out) {
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) {
        if (!gtk_widget_get_visible(c) || !gtk_widget_get_child_visible(c) || !gtk_widget_get_can_focus(c) ||
            !gtk_widget_is_sensitive(c))
            continue;
        // A scroll view moves with its content; it is no stop of its own.
        if ((gtk_widget_get_focusable(c) || takesOwnFocus(c)) && !GTK_IS_SCROLLED_WINDOW(c) && !GTK_IS_VIEWPORT(c))
            out.push_back(c);
        collectControls(c, out);
    }
}

// Scrolls the nearest scroll view around `w` so that `w` shows whole (its
// start first when it is larger than the view).
void scrollIntoView(GtkWidget* w) {
    GtkWidget* scroller = gtk_widget_get_ancestor(w, GTK_TYPE_SCROLLED_WINDOW);
    graphene_rect_t box;
    if (!scroller || !gtk_widget_compute_bounds(w, scroller, &box)) return;
    auto reveal = [](GtkAdjustment* a, double start, double length, double shown) {
        if (!a) return;
        double value = gtk_adjustment_get_value(a);
        if (start + length > shown) value += start + length - shown;
        if (start < 0 || length > shown) value += start - std::max(0.0, start + length - shown);
        gtk_adjustment_set_value(a, value);
    };
    reveal(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)), box.origin.y, box.size.height,
           gtk_widget_get_height(scroller));
    reveal(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller)), box.origin.x, box.size.width,
           gtk_widget_get_width(scroller));
}

// Moves the focus of `window` to the next or previous control under `root`
// in reading order.
void moveFocusUnder(GtkWindow* window, GtkWidget* root, GtkDirectionType direction) {
    const auto controls = controlsInReadingOrder(root);
    if (controls.empty()) {
        gtk_window_set_focus(window, nullptr);
        return;
    }
    const bool back = direction == GTK_DIR_TAB_BACKWARD || direction == GTK_DIR_UP || direction == GTK_DIR_LEFT;
    GtkWidget* focus = gtk_window_get_focus(window);
    // The control that has the focus, else the innermost one around it.
    auto at = std::find(controls.begin(), controls.end(), focus);
    if (at == controls.end())
        for (auto c = controls.begin(); c != controls.end(); ++c)
            if (focus && gtk_widget_is_ancestor(focus, *c) && (at == controls.end() || gtk_widget_is_ancestor(*c, *at)))
                at = c;
    const std::size_t n = controls.size();
    std::size_t next = 0;
    if (at == controls.end()) {
        next = back ? n - 1 : 0;
    } else {
        const auto index = static_cast<std::size_t>(at - controls.begin());
        next = back ? (index + n - 1) % n : (index + 1) % n;
    }
    // A widget with rules of its own takes the focus as a whole (a web view:
    // its page) or else by its rules, and may decline it: the one after it
    // then.
    for (std::size_t tried = 0; tried < n; ++tried, next = back ? (next + n - 1) % n : (next + 1) % n) {
        GtkWidget* control = controls[next];
        scrollIntoView(control);
        hostMovesFocus = true;
        const bool moved = gtk_widget_grab_focus(control) ||
                           (takesOwnFocus(control) &&
                            gtk_widget_child_focus(control, back ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD));
        hostMovesFocus = false;
        if (moved) break;
    }
    gtk_window_set_focus_visible(window, TRUE);
}

// The host window's move-focus: the next or previous control in reading order.
void onMoveFocus(GtkWidget* window, GtkDirectionType direction, gpointer data) {
    auto* g = static_cast<HostSignal*>(data);
    auto host = g->host.lock();
    if (!host || !host->overlay) return;
    g_signal_stop_emission_by_name(window, "move-focus");
    moveFocusUnder(GTK_WINDOW(window), host->overlay, direction);
}

// A web view's engine hands the keyboard on past the end of its page by
// moving the focus itself through the widget tree: onto a helper widget of
// the view's own that shows nothing and would keep every key that follows.
// The focus stays on the view instead; the Tab the page did not use then
// reaches the window and moves on in reading order.
//
// Backwards, the engine moves the focus through the widget tree too (through
// no focus at all, then to the control before the page in the tree's own
// order: the last one, for a page first in it), and the Shift+Tab it did not
// use then moves on from there: one control was passed over. Any move from a
// page onto a control outside pages but the host's own (in reading order, or
// back to a control a screen no longer covers) puts the focus back on the
// page, so that the key moves on from it.
//
// `focus` is where the focus of `window` landed, under `root`; `before`,
// the last control that had it.
void keepOffPageHelpers(GtkWindow* window, GtkWidget* root, GtkWidget* focus, GtkWidget* before) {
    GtkWidget* page = gtk_widget_get_parent(focus) ? pageAround(gtk_widget_get_parent(focus)) : nullptr;
    if (page && !inFront(root, focus)) {
        gtk_widget_grab_focus(page);
        return;
    }
    GtkWidget* left = before ? pageAround(before) : nullptr;
    if (hostMovesFocus || !left || pageAround(focus) || !gtk_window_get_focus_visible(window) ||
        !gtk_widget_is_ancestor(left, root) || !inFront(root, left))
        return;
    // Put back on the page it left: the key moves on from there.
    grabAsHost(left);
}

// Where the focus of `window` landed, and the last control that had it
// before (the engine's move passes through no focus at all: the last
// control that had it counts).
std::pair<GtkWidget*, GtkWidget*> focusLanded(GObject* window) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    GtkWidget* before = lastFocus(window);
    if (focus) setLastFocus(window, focus);
    return {focus, before};
}

void onFocusLanded(GObject* window, GParamSpec*, gpointer data) {
    auto* g = static_cast<HostSignal*>(data);
    auto host = g->host.lock();
    const auto [focus, before] = focusLanded(window);
    if (!host || !host->overlay || !focus || !gtk_widget_is_ancestor(focus, host->overlay)) return;
    fitRingOfFocus(GTK_WINDOW(window), host->overlay, host->styles);
    keepOffPageHelpers(GTK_WINDOW(window), host->overlay, focus, before);
}

// The same two for a window the host does not draw: its child is the root.
void onPlainMoveFocus(GtkWidget* window, GtkDirectionType direction, gpointer) {
    GtkWidget* root = gtk_window_get_child(GTK_WINDOW(window));
    if (!root) return;
    g_signal_stop_emission_by_name(window, "move-focus");
    moveFocusUnder(GTK_WINDOW(window), root, direction);
}

void onPlainFocusLanded(GObject* window, GParamSpec*, gpointer) {
    const auto [focus, before] = focusLanded(window);
    GtkWidget* root = gtk_window_get_child(GTK_WINDOW(window));
    if (!root || !focus || !gtk_widget_is_ancestor(focus, root)) return;
    keepOffPageHelpers(GTK_WINDOW(window), root, focus, before);
}

}  // namespace

bool inFront(GtkWidget* root, GtkWidget* control) {
    if (!gtk_widget_is_drawable(control)) return false;
    graphene_rect_t box;
    if (!gtk_widget_compute_bounds(control, root, &box)) return false;
    // The part its ancestors show: a scroll view or a clip cuts it.
    GtkWidget* scroller = nullptr;
    for (GtkWidget* a = gtk_widget_get_parent(control); a && a != root; a = gtk_widget_get_parent(a)) {
        const bool scrolls = GTK_IS_SCROLLED_WINDOW(a);
        if (scrolls && !scroller) scroller = a;
        graphene_rect_t clip;
        if ((scrolls || gtk_widget_get_overflow(a) == GTK_OVERFLOW_HIDDEN) && gtk_widget_compute_bounds(a, root, &clip))
            graphene_rect_intersection(&box, &clip, &box);
    }
    const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(root)),
                                                   static_cast<float>(gtk_widget_get_height(root)));
    if (!graphene_rect_intersection(&box, &all, &box) || box.size.width < 1 || box.size.height < 1)
        return scroller && inFront(root, scroller);
    GtkWidget* picked =
        gtk_widget_pick(root, box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2, GTK_PICK_DEFAULT);
    return picked && (picked == control || gtk_widget_is_ancestor(picked, control));
}

bool clickWouldReach(GtkWidget* root, GtkWidget* control) {
    for (GtkWidget* w = control; w && w != root; w = gtk_widget_get_parent(w))
        if (g_object_get_data(G_OBJECT(w), kCovered) || g_object_get_data(G_OBJECT(w), kHeld)) return false;
    return inFront(root, control);
}

bool markCovered(GtkWidget* widget, bool covered) {
    if ((g_object_get_data(G_OBJECT(widget), kCovered) != nullptr) == covered) return false;
    g_object_set_data(G_OBJECT(widget), kCovered, GINT_TO_POINTER(covered ? 1 : 0));
    syncHidden(widget);
    return true;
}

void holdFromReaders(GtkWidget* widget, bool held) {
    g_object_set_data(G_OBJECT(widget), kHeld, GINT_TO_POINTER(held ? 1 : 0));
    syncHidden(widget);
}

void hideWhatOnlyDraws(GtkWidget* root) {
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c)) hideDrawingLayers(c);
}

void markForeign(GtkWidget* widget) { g_object_set_data(G_OBJECT(widget), kForeign, GINT_TO_POINTER(1)); }
bool isForeign(GtkWidget* widget) { return g_object_get_data(G_OBJECT(widget), kForeign) != nullptr; }

void takesFocusByItsOwnRules(GtkWidget* widget) {
    g_object_set_data(G_OBJECT(widget), kOwnFocusRules, GINT_TO_POINTER(1));
    gtk_widget_add_css_class(widget, kFocusableClass);  // the ring while the keyboard is in it
}

std::vector<GtkWidget*> controlsInReadingOrder(GtkWidget* root) {
    std::vector<GtkWidget*> all;
    collectControls(root, all);
    struct Placed {
        GtkWidget* widget;
        double x, y;
    };
    std::vector<Placed> shown;
    for (GtkWidget* c : all) {
        graphene_rect_t box;
        if (!inFront(root, c) || !gtk_widget_compute_bounds(c, root, &box)) continue;
        shown.push_back({c, box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2});
    }
    const bool rtl = gtk_widget_get_direction(root) == GTK_TEXT_DIR_RTL;
    std::stable_sort(shown.begin(), shown.end(), [rtl](const Placed& a, const Placed& b) {
        if (a.y != b.y) return a.y < b.y;
        return rtl ? a.x > b.x : a.x < b.x;
    });
    // A control holding others (a row with buttons of its own) comes before
    // them, wherever its centre lies.
    std::vector<GtkWidget*> out;
    for (const auto& p : shown) {
        const auto inside = std::find_if(out.begin(), out.end(),
                                         [&p](GtkWidget* placed) { return gtk_widget_is_ancestor(placed, p.widget); });
        out.insert(inside, p.widget);
    }
    return out;
}

gulong moveFocusInReadingOrder(GtkWindow* window, const std::weak_ptr<GtkHost::Impl>& host) {
    return connectHostSignal(window, "move-focus", G_CALLBACK(onMoveFocus), host, {});
}

gulong keepFocusOffPageHelpers(GtkWindow* window, const std::weak_ptr<GtkHost::Impl>& host) {
    return connectHostSignal(window, "notify::focus-widget", G_CALLBACK(onFocusLanded), host, {});
}

void keyboardInReadingOrder(GtkWindow* window, GtkWidget* page) {
    if (page) takesFocusByItsOwnRules(page);
    g_signal_connect(window, "move-focus", G_CALLBACK(onPlainMoveFocus), nullptr);
    g_signal_connect(window, "notify::focus-widget", G_CALLBACK(onPlainFocusLanded), nullptr);
}

void keepFocusInFront(GtkWindow* window, GtkWidget* root) {
    CoveredFocus& covered = coveredFocus(window);
    GtkWidget* focus = gtk_window_get_focus(window);
    const bool ours = focus && gtk_widget_is_ancestor(focus, root);
    if (ours && !inFront(root, focus)) {
        // A screen came over the control: the keyboard goes to the screen in
        // front, and back to the control once it is in front again.
        std::erase_if(covered, [focus](const auto& c) { return c->get() == focus; });
        if (covered.size() >= kMaxCoveredFocus) covered.erase(covered.begin());
        covered.push_back(std::make_unique<WeakWidget>(focus));
        gtk_window_set_focus(window, nullptr);
        focus = nullptr;
    }
    // What has gone, or left the window, has no keyboard to get back.
    std::erase_if(covered, [root](const auto& c) {
        GtkWidget* w = c->get();
        return !w || !gtk_widget_is_ancestor(w, root);
    });
    if (covered.empty()) return;
    // The latest one in front again: the screens over it have gone, and with
    // them the controls the keyboard was on there (GTK moves the focus to the
    // window's first control then): back where it was before they came.
    for (auto c = covered.end(); c != covered.begin();) {
        --c;
        GtkWidget* w = (*c)->get();
        if (!inFront(root, w)) continue;
        covered.erase(c, covered.end());
        grabAsHost(w);
        return;
    }
    // Still covered, the keyboard on the screen in front; or nowhere: onto
    // the first control of what is in front, once one is there (a sheet
    // sliding in has none yet).
    if (focus && ours && (gtk_widget_get_focusable(focus) || pageAround(focus))) return;
    const auto controls = controlsInReadingOrder(root);
    if (!controls.empty()) grabAsHost(controls.front());
}

std::optional<GtkAccessibleRole> controlRole(ui::NodeKind kind, const std::vector<const ui::Modifier*>& mods) {
    const auto* a = firstModifier<ui::Accessibility>(mods);
    const auto role = a ? a->role : ui::AccessibilityRole::automatic;
    if (role == ui::AccessibilityRole::none) return std::nullopt;
    if (role == ui::AccessibilityRole::tab) return GTK_ACCESSIBLE_ROLE_TAB;
    if (role == ui::AccessibilityRole::alert) return GTK_ACCESSIBLE_ROLE_ALERT;
    if (kind == ui::NodeKind::button || role == ui::AccessibilityRole::button || firstModifier<ui::OnTap>(mods))
        return GTK_ACCESSIBLE_ROLE_BUTTON;
    return std::nullopt;
}

void removeAccessibility(Record& r) {
    if (r.activateWidget && r.activate)
        gtk_widget_remove_controller(r.activateWidget, std::exchange(r.activate, nullptr));
    if (r.activateWidget) {
        gtk_widget_insert_action_group(r.activateWidget, kControlActions, nullptr);
        gtk_widget_set_focusable(r.activateWidget, FALSE);
        gtk_widget_remove_css_class(r.activateWidget, kFocusableClass);
    }
    r.activateWidget = nullptr;
}

void syncAccessibility(const std::weak_ptr<GtkHost::Impl>& host, Record& r) {
    if (!r.node || !r.outer) return;
    const auto role = controlRole(r.kind, r.mods);
    const bool tapped = role && r.kind != ui::NodeKind::button && firstModifier<ui::OnTap>(r.mods);
    if (r.activateWidget != r.outer || !tapped) removeAccessibility(r);
    if (!role) {
        // A picture or text given a name of its own is read by that name; the
        // rest of what only draws is hidden from screen readers
        // (hideWhatOnlyDraws).
        const auto* a = firstModifier<ui::Accessibility>(r.mods);
        const bool named = a && a->label && !a->label->empty() && a->role != ui::AccessibilityRole::none;
        g_object_set_data(G_OBJECT(r.outer), kNamed, GINT_TO_POINTER(named ? 1 : 0));
        if (named)
            gtk_accessible_update_property(GTK_ACCESSIBLE(r.outer), GTK_ACCESSIBLE_PROPERTY_LABEL, a->label->c_str(),
                                           -1);
        return;
    }

    // A button node names its button (a button by itself); another control is
    // its outermost widget.
    const bool button = r.kind == ui::NodeKind::button && r.content;
    GtkWidget* control = button ? r.content : r.outer;
    if (!button) {
        if (!g_object_get_data(G_OBJECT(control), kRoleDecided)) {
            g_object_set_data(G_OBJECT(control), kRoleDecided, GINT_TO_POINTER(1));
            if (!gtk_widget_get_realized(control) &&
                gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(control)) != *role)
                g_object_set(control, "accessible-role", *role, nullptr);
        }
    }
    // A view's label names the control its body draws (an icon drawn from
    // shapes says nothing by itself).
    const auto* a = firstModifier<ui::Accessibility>(r.mods);
    const std::string name = a && a->label ? *a->label : ui::accessibleName(*r.node);
    gtk_accessible_update_property(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    if (*role == GTK_ACCESSIBLE_ROLE_TAB) {
        gtk_accessible_update_state(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_STATE_SELECTED, a && a->selected, -1);
    }
    if (tapped && !r.activate) {
        gtk_widget_set_focusable(r.outer, TRUE);
        gtk_widget_add_css_class(r.outer, kFocusableClass);
        auto* keys = gtk_event_controller_key_new();
        connectHostSignal(keys, "key-pressed", G_CALLBACK(onActivateKey), host, r.identity);
        r.activate = keys;
        r.activateWidget = r.outer;
        gtk_widget_add_controller(r.outer, keys);
        // What a click does, offered to assistive tools as the control's
        // action (GTK's own buttons offer theirs as "click").
        GSimpleActionGroup* actions = g_simple_action_group_new();
        GSimpleAction* click = g_simple_action_new(kClickAction, nullptr);
        connectHostSignal(click, "activate", G_CALLBACK(onClickAction), host, r.identity);
        g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(click));
        g_object_unref(click);
        gtk_widget_insert_action_group(r.outer, kControlActions, G_ACTION_GROUP(actions));
        g_object_unref(actions);
    }
}

GtkEventController* addExitKeys(GtkWindow* window, const std::weak_ptr<GtkHost::Impl>& host) {
    GtkEventController* shortcuts = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_CAPTURE);
    for (const char* trigger : {"Escape", "<Control>w"}) {
        auto* signal = new HostSignal{host, {}};
        GtkShortcutAction* action = gtk_callback_action_new(
            runExitCommand, signal, +[](gpointer data) { delete static_cast<HostSignal*>(data); });
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                             gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), action));
    }
    gtk_widget_add_controller(GTK_WIDGET(window), shortcuts);
    return shortcuts;
}

}  // namespace twk::platform::desktop::host
