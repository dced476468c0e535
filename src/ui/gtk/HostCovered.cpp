#include "ui/gtk/HostCovered.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "ui/gtk/HostAccessibility.h"
#include "ui/gtk/HostFocusRing.h"
#include "ui/gtk/HostWidgets.h"

namespace twk::platform::desktop::host {

namespace hw = hostwidgets;

namespace {

// A box in whole pixels, its edges at the nearest pixel: a sliver of less
// than half a pixel shows nothing.
cairo_rectangle_int_t pixels(const graphene_rect_t& box) {
    const int left = static_cast<int>(std::lround(box.origin.x));
    const int top = static_cast<int>(std::lround(box.origin.y));
    const int right = static_cast<int>(std::lround(box.origin.x + box.size.width));
    const int bottom = static_cast<int>(std::lround(box.origin.y + box.size.height));
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Whether `w` is drawn in `root` without a turn or a slant, so that its box
// is what it covers.
bool upright(GtkWidget* w, GtkWidget* root) {
    graphene_matrix_t m;
    if (!gtk_widget_compute_transform(w, root, &m) || !graphene_matrix_is_2d(&m)) return false;
    return std::abs(graphene_matrix_get_value(&m, 0, 1)) < 1e-6 && std::abs(graphene_matrix_get_value(&m, 1, 0)) < 1e-6;
}

// A pass over the widgets under a root in the reverse of their drawing order
// (the last drawn first), with what has been drawn opaquely over the widget
// it is at.
struct Pass {
    GtkWidget* root = nullptr;
    cairo_region_t* over = nullptr;
    // Each widget judged and whether it is covered; a covered widget's
    // descendants are hidden with it and not marked.
    std::vector<std::pair<GtkWidget*, bool>> marks;
};

// Adds what `w` paints opaquely by itself (beneath its children) over `box`,
// as far as `clip` lets it show.
void addOwnPaint(Pass& pass, GtkWidget* w, const graphene_rect_t& box, const graphene_rect_t& clip) {
    std::optional<Color> fill;
    double radius = 0;
    if (hw::isShape(w)) {
        const hw::ShapeStyle& s = hw::shapeStyle(w);
        fill = s.fill;
        switch (s.path) {
            case hw::ShapePath::rectangle: break;
            case hw::ShapePath::roundedRectangle: radius = s.cornerRadius; break;
            case hw::ShapePath::capsule: radius = std::min(box.size.width, box.size.height) / 2; break;
            case hw::ShapePath::circle:
            case hw::ShapePath::ellipse: return;
        }
    } else {
        fill = notedFill(w);
    }
    if (!fill || fill->alpha < 0.999 || !upright(w, pass.root)) return;
    radius = std::clamp(radius, 0.0, static_cast<double>(std::min(box.size.width, box.size.height)) / 2);
    const auto r = static_cast<float>(radius);
    // A rounded box without its corners: the band across and the band down.
    for (const graphene_rect_t part :
         {GRAPHENE_RECT_INIT(box.origin.x, box.origin.y + r, box.size.width, box.size.height - 2 * r),
          GRAPHENE_RECT_INIT(box.origin.x + r, box.origin.y, box.size.width - 2 * r, box.size.height)}) {
        graphene_rect_t shown;
        if (!graphene_rect_intersection(&part, &clip, &shown)) continue;
        const cairo_rectangle_int_t area = pixels(shown);
        if (area.width > 0 && area.height > 0) cairo_region_union_rectangle(pass.over, &area);
    }
}

// Judges `w` and what it holds; `clip` is what its ancestors let show,
// `solid` whether they are all at full opacity. Whether all of `w` that shows
// lies under what is drawn over it.
bool judge(Pass& pass, GtkWidget* w, const graphene_rect_t& clip, bool solid) {
    // The toolkit keeps a widget that is not shown out of the tree itself.
    if (!gtk_widget_get_visible(w)) return true;
    // Shown but not drawn: a page of a paged view that is not the one shown.
    if (!gtk_widget_get_mapped(w)) {
        pass.marks.emplace_back(w, true);
        return true;
    }
    graphene_rect_t box;
    if (!gtk_widget_compute_bounds(w, pass.root, &box)) return true;
    graphene_rect_t seen;
    const bool inClip = graphene_rect_intersection(&box, &clip, &seen);
    const cairo_rectangle_int_t shown = inClip ? pixels(seen) : cairo_rectangle_int_t{0, 0, 0, 0};
    const bool shows = shown.width > 0 && shown.height > 0;
    // Only what is drawn after it and all it holds counts as over it.
    const bool under = shows && cairo_region_contains_rectangle(pass.over, &shown) == CAIRO_REGION_OVERLAP_IN;
    solid = solid && gtk_widget_get_opacity(w) >= 0.999;
    const std::size_t before = pass.marks.size();
    bool all = true;
    if (!isForeign(w)) {
        graphene_rect_t inner = clip;
        if (GTK_IS_SCROLLED_WINDOW(w) || gtk_widget_get_overflow(w) == GTK_OVERFLOW_HIDDEN)
            inner = inClip ? seen : GRAPHENE_RECT_INIT(0, 0, 0, 0);
        for (GtkWidget* c = gtk_widget_get_last_child(w); c; c = gtk_widget_get_prev_sibling(c))
            all = judge(pass, c, inner, solid) && all;
    }
    if (solid) addOwnPaint(pass, w, box, clip);
    // Nothing of it shows by itself (it takes no room, or is scrolled out of
    // view): what holds it decides.
    if (!shows) {
        pass.marks.emplace_back(w, false);
        return all;
    }
    const bool covered = under && all;
    if (covered) pass.marks.resize(before);
    pass.marks.emplace_back(w, covered);
    return covered;
}

// A paged view's page is read as a panel of its own around its widget: hidden
// with it.
void markPage(GtkWidget* w, bool covered) {
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (!parent || !GTK_IS_STACK(parent)) return;
    GtkStackPage* page = gtk_stack_get_page(GTK_STACK(parent), w);
    constexpr const char* kPageHidden = "twk-a11y-page-hidden";
    const gpointer want = GINT_TO_POINTER(covered ? 1 : 2);
    if (!page || g_object_get_data(G_OBJECT(page), kPageHidden) == want) return;
    g_object_set_data(G_OBJECT(page), kPageHidden, want);
    gtk_accessible_update_state(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_STATE_HIDDEN, covered, -1);
}

}  // namespace

void hideCovered(GtkWidget* root) {
    if (!root || !gtk_widget_get_mapped(root)) return;
    Pass pass;
    pass.root = root;
    pass.over = cairo_region_create();
    const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(root)),
                                                   static_cast<float>(gtk_widget_get_height(root)));
    for (GtkWidget* c = gtk_widget_get_last_child(root); c; c = gtk_widget_get_prev_sibling(c))
        judge(pass, c, all, gtk_widget_get_opacity(root) >= 0.999);
    cairo_region_destroy(pass.over);
    bool changed = false;
    for (const auto& [widget, covered] : pass.marks) {
        changed = markCovered(widget, covered) || changed;
        markPage(widget, covered);
    }
    // A container whose every part is now covered, or no longer, is left
    // with nothing to read, or has again.
    if (changed) hideWhatOnlyDraws(root);
}

CoverWatch::CoverWatch(GtkWindow* window, GtkWidget* root)
    : root_(root),
      frames_(
          window,
          [this] {
              if (std::exchange(stale_, false)) hideCovered(root_);
          },
          [this] { stale_ = true; }) {}

}  // namespace twk::platform::desktop::host
