#include "ui/gtk/HostFocusRing.h"

#include "ui/gtk/HostAccessibility.h"
#include "ui/gtk/HostWidgets.h"

namespace twk::platform::desktop::host {

namespace hw = hostwidgets;

namespace {

constexpr const char* kRing = "twk-focus-ring";
constexpr const char* kFill = "twk-fill";

struct RingNote {
    GtkWidget* outer = nullptr;  // only compared with the ring widget's ancestors, never followed
    ModifierPlan::Ring ring;
};

// What a widget paints over an area: nothing (what is beneath shows), one
// colour, or something else (a page, a picture, a colour partly seen through).
struct Paint {
    enum Kind { nothing, colour, other } kind = nothing;
    Color color{};
};

bool opaque(const Color& c) { return c.alpha >= 0.999; }

// The colour a widget paints over its whole box by itself, beneath its
// children: a shape's fill, or the fill its style gives it.
Paint ownPaint(GtkWidget* w) {
    std::optional<Color> fill;
    if (hw::isShape(w)) {
        const hw::ShapeStyle& s = hw::shapeStyle(w);
        // A circle or an ellipse leaves the corners of its box to what is beneath.
        if (s.fill && s.path != hw::ShapePath::circle && s.path != hw::ShapePath::ellipse) fill = s.fill;
    } else {
        fill = notedFill(w);
    }
    if (!fill || fill->alpha <= 0.001) return {};
    if (!opaque(*fill)) return {Paint::other};
    return {Paint::colour, *fill};
}

bool covers(const graphene_rect_t& box, const graphene_rect_t& area) {
    return box.origin.x <= area.origin.x + 0.5 && box.origin.y <= area.origin.y + 0.5 &&
           box.origin.x + box.size.width >= area.origin.x + area.size.width - 0.5 &&
           box.origin.y + box.size.height >= area.origin.y + area.size.height - 0.5;
}

// What `w` and its children paint over all of `area` (in `root`'s
// coordinates), the topmost paint.
Paint paintOver(GtkWidget* w, GtkWidget* root, const graphene_rect_t& area) {
    if (!gtk_widget_is_drawable(w) || gtk_widget_get_opacity(w) <= 0.001) return {};
    graphene_rect_t box;
    if (!gtk_widget_compute_bounds(w, root, &box) || !covers(box, area)) return {};
    if (gtk_widget_get_opacity(w) < 0.999 || isForeign(w) || GTK_IS_PICTURE(w)) return {Paint::other};
    for (GtkWidget* c = gtk_widget_get_last_child(w); c; c = gtk_widget_get_prev_sibling(c))
        if (const Paint p = paintOver(c, root, area); p.kind != Paint::nothing) return p;
    return ownPaint(w);
}

}  // namespace

void noteFocusRing(GtkWidget* ringWidget, GtkWidget* outer, const ModifierPlan::Ring& ring) {
    auto* note = static_cast<RingNote*>(g_object_get_data(G_OBJECT(ringWidget), kRing));
    if (!note) {
        note = new RingNote;
        g_object_set_data_full(
            G_OBJECT(ringWidget), kRing, note, +[](gpointer data) { delete static_cast<RingNote*>(data); });
    }
    note->outer = outer;
    note->ring = ring;
}

void noteFill(GtkWidget* widget, const std::optional<Color>& fill) {
    g_object_set_data_full(
        G_OBJECT(widget), kFill, fill ? new Color(*fill) : nullptr,
        +[](gpointer data) { delete static_cast<Color*>(data); });
}

std::optional<Color> notedFill(GtkWidget* widget) {
    const auto* noted = static_cast<const Color*>(g_object_get_data(G_OBJECT(widget), kFill));
    return noted ? std::optional<Color>(*noted) : std::nullopt;
}

std::optional<Color> colourBehind(GtkWidget* control, GtkWidget* root) {
    graphene_rect_t area;
    if (!gtk_widget_compute_bounds(control, root, &area)) return std::nullopt;
    for (GtkWidget* a = control; a && a != root; a = gtk_widget_get_parent(a)) {
        GtkWidget* parent = gtk_widget_get_parent(a);
        if (!parent) break;
        // What is drawn before it in its parent, the nearest first, then the
        // parent's own fill.
        for (GtkWidget* s = gtk_widget_get_prev_sibling(a); s; s = gtk_widget_get_prev_sibling(s))
            if (const Paint p = paintOver(s, root, area); p.kind != Paint::nothing)
                return p.kind == Paint::colour ? std::optional<Color>(p.color) : std::nullopt;
        if (gtk_widget_get_opacity(parent) < 0.999 || isForeign(parent)) return std::nullopt;
        if (const Paint p = ownPaint(parent); p.kind != Paint::nothing)
            return p.kind == Paint::colour ? std::optional<Color>(p.color) : std::nullopt;
    }
    return std::nullopt;
}

void fitRingOfFocus(GtkWindow* window, GtkWidget* root, StyleSheets& styles) {
    GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
    if (!focus || !root || !gtk_widget_is_ancestor(focus, root)) return;
    const auto* note = static_cast<const RingNote*>(g_object_get_data(G_OBJECT(focus), kRing));
    if (!note) return;
    // What lies behind the control is looked for around its outermost widget.
    GtkWidget* outer = focus;
    for (GtkWidget* a = focus; a && a != root; a = gtk_widget_get_parent(a))
        if (a == note->outer) outer = a;
    const std::optional<Color> behind = colourBehind(outer, root);
    // A control without a fill of its own may hold a colour over its whole box.
    std::optional<Color> fill = note->ring.fill;
    if (graphene_rect_t box; !fill && gtk_widget_compute_bounds(focus, root, &box))
        if (const Paint p = paintOver(focus, root, box); p.kind == Paint::colour) fill = p.color;
    styles.applyRing(focus, focusRingLook(fill, note->ring.outline, behind, note->ring.inset));
}

}  // namespace twk::platform::desktop::host
