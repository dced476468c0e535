// Lazy grids and pagers: the kinds that lay out a collection of children in
// cells or pages.
#include <algorithm>
#include <string>

#include "ui/gtk/HostGestures.h"
#include "ui/gtk/HostImpl.h"
#include "ui/gtk/NodeBuilders.h"

namespace twk::platform::desktop::host {

namespace hw = hostwidgets;

namespace {

// The children of a widget, in order.
std::vector<GtkWidget*> childrenOf(GtkWidget* w) {
    // Callers remove widgets while looping over this list; walking the live sibling links would
    // end early once a widget had lost its parent.
    std::vector<GtkWidget*> out;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) out.push_back(c);
    return out;
}

// Gives each child its length along the grid's lines.
void requestItemLength(GtkWidget* w, bool vertical, double length) {
    // The length is a width in a vertical grid and a height in a horizontal one; -1 leaves the
    // other direction to the widget's natural size. The cast drops fractions, so 99.6 requests 99.
    if (vertical) gtk_widget_set_size_request(w, static_cast<int>(length), -1);
    else gtk_widget_set_size_request(w, -1, static_cast<int>(length));
}

// A grid with an adaptive item: a flow box of equal cells that wraps.
void buildFlowGrid(ContentBuild& b, const ui::GridArgs& a, const GridLines& g, bool vertical,
                   const std::vector<GtkWidget*>& children) {
    Record& r = b.r;
    // The box is made only when the record holds another kind of content, so later builds reuse it
    // and its cells.
    if (r.variant != Variant::flowGrid) {
        b.replace(gtk_flow_box_new(), Variant::flowGrid);
        gtk_widget_add_css_class(r.content, "twk-grid");
        gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(r.content), GTK_SELECTION_NONE);
        gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(r.content), TRUE);
        // GTK's own limit is 7 children per line, which would wrap a wide grid too early.
        gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(r.content), 64);
    }
    GtkFlowBox* box = GTK_FLOW_BOX(r.content);
    // A horizontal flow box fills a row and then wraps downwards, which is how a vertical grid
    // grows, so the two orientations are named the opposite way.
    gtk_orientable_set_orientation(GTK_ORIENTABLE(box),
                                   vertical ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
    gtk_flow_box_set_column_spacing(box, static_cast<guint>(vertical ? g.lineSpacing : g.crossSpacing));
    gtk_flow_box_set_row_spacing(box, static_cast<guint>(vertical ? g.crossSpacing : g.lineSpacing));
    // Only the first item is read here, and front() requires the list to hold at least one.
    const ui::GridItem& item = a.items.front();
    std::vector<GtkWidget*> current;
    // GtkFlowBox wraps each child in a GtkFlowBoxChild, so the inner widgets are what must be
    // compared with the rendered ones.
    for (GtkWidget* c : childrenOf(r.content)) current.push_back(gtk_flow_box_child_get_child(GTK_FLOW_BOX_CHILD(c)));
    // The comparison covers order as well as membership: any difference refills the whole box,
    // while an unchanged list keeps its cells.
    if (current != children) {
        for (GtkWidget* w : current)
            if (w) hw::detach(w);
        for (GtkWidget* w : children) {
            hw::detach(w);
            gtk_flow_box_append(box, w);
        }
    }
    // Runs even when the children are unchanged, because the item's minimum may differ from the
    // last build.
    for (GtkWidget* w : children) {
        requestItemLength(w, vertical, item.minimum);
        place(w, GTK_ALIGN_FILL, GTK_ALIGN_FILL);
    }
    setExpand(r.content, vertical ? std::optional<bool>(true) : std::nullopt,
              vertical ? std::nullopt : std::optional<bool>(true));
}

// A grid of fixed and flexible items: a GtkGrid with one cell per child.
void buildFixedGrid(ContentBuild& b, const ui::GridArgs& a, const GridLines& g, bool vertical,
                    const std::vector<GtkWidget*>& children) {
    Record& r = b.r;
    if (r.variant != Variant::grid) b.replace(gtk_grid_new(), Variant::grid);
    GtkGrid* grid = GTK_GRID(r.content);
    if (vertical) {
        gtk_grid_set_column_homogeneous(grid, g.flexible);
        gtk_grid_set_column_spacing(grid, static_cast<guint>(g.lineSpacing));
        gtk_grid_set_row_spacing(grid, static_cast<guint>(g.crossSpacing));
    } else {
        gtk_grid_set_row_homogeneous(grid, g.flexible);
        gtk_grid_set_row_spacing(grid, static_cast<guint>(g.lineSpacing));
        gtk_grid_set_column_spacing(grid, static_cast<guint>(g.crossSpacing));
    }
    // Widgets that were not rendered this time leave the grid before the others get their cells.
    for (GtkWidget* c : childrenOf(r.content))
        if (std::find(children.begin(), children.end(), c) == children.end()) gtk_grid_remove(grid, c);
    GtkLayoutManager* layout = gtk_widget_get_layout_manager(r.content);
    for (std::size_t i = 0; i < children.size(); ++i) {
        GtkWidget* w = children[i];
        const GridCell cell = gridCell(i, g.lines, vertical);
        // With no items there is no per-item alignment or fixed length, and the grid's own
        // alignment applies; otherwise cell.item must be a valid index into the items.
        const ui::GridItem* item = a.items.empty() ? nullptr : &a.items[cell.item];
        const ui::Alignment align = item && item->alignment ? *item->alignment : a.alignment;
        if (gtk_widget_get_parent(w) != r.content) {
            hw::detach(w);
            gtk_grid_attach(grid, w, cell.column, cell.row, 1, 1);
        } else {
            // A widget already in this grid is moved by changing its layout properties, without
            // being unparented. A child inserted at the front thus only shifts the cells of those
            // after it.
            auto* child = GTK_GRID_LAYOUT_CHILD(gtk_layout_manager_get_layout_child(layout, w));
            gtk_grid_layout_child_set_column(child, cell.column);
            gtk_grid_layout_child_set_row(child, cell.row);
        }
        if (item && item->sizing == ui::GridItem::Sizing::fixed) requestItemLength(w, vertical, item->minimum);
        place(w, horizontalOf(align), verticalOf(align));
    }
    setExpand(r.content, vertical && g.flexible ? std::optional<bool>(true) : std::nullopt,
              !vertical && g.flexible ? std::optional<bool>(true) : std::nullopt);
}

}  // namespace

// Any kind other than lazyVGrid is laid out as horizontal. If the adaptive flag changes between
// builds, the variant check in the chosen builder swaps the container.
void buildGrid(ContentBuild& b) {
    const auto& a = b.node().args<ui::GridArgs>();
    const bool vertical = b.node().kind() == ui::NodeKind::lazyVGrid;
    const GridLines g = gridLines(a);
    auto children = b.renderChildren(RenderContext::Axis::none);
    if (g.adaptive) buildFlowGrid(b, a, g, vertical, children);
    else buildFixedGrid(b, a, g, vertical, children);
}

// The record's content layers a GtkStack of pages (r.part) and a row of dots (r.dots). Both are
// made once; each build then brings the pages, the visible page and the dots up to date, in that
// order, since the dots depend on the other two.
void buildPager(ContentBuild& b) {
    Record& r = b.r;
    const auto& a = b.node().args<ui::PagerArgs>();
    if (!r.content) {
        makeStackingLayer(b);
        r.part = gtk_stack_new();
        gtk_stack_set_transition_type(GTK_STACK(r.part), GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
        r.dots = hw::boxNew(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_halign(r.dots, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(r.dots, GTK_ALIGN_END);
        gtk_widget_set_margin_bottom(r.dots, 10);
        hw::layerSetChildren(r.content, {}, nullptr, {r.part, r.dots});
        setExpand(r.content, true, true);
        // The swipe gesture gets a weak pointer to the host and the pager's identity, so it does
        // not keep the host alive.
        addPagerSwipe(r.part, b.host.weak_from_this(), r.identity);
    }
    GtkStack* stack = GTK_STACK(r.part);
    auto pages = b.renderChildren(RenderContext::Axis::none);
    for (GtkWidget* c : childrenOf(r.part))
        if (std::find(pages.begin(), pages.end(), c) == pages.end()) gtk_stack_remove(stack, c);
    const std::vector<GtkWidget*> current = childrenOf(r.part);
    // GtkStack cannot reorder its children, and their order decides which way a page slides, so a
    // new or moved page means emptying the stack and adding all pages in sequence.
    if (current != pages) {
        for (GtkWidget* w : current) gtk_stack_remove(stack, w);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            hw::detach(pages[i]);
            // A screen reader meets each page as a panel: named by its place,
            // as the page dots of the onboarding are (unnamed, GTK calls it by
            // its type's name, "GtkStackPage").
            const std::string name = "Page " + std::to_string(i + 1) + " of " + std::to_string(pages.size());
            // The label belongs to the GtkStackPage returned by the add call, not to the page's
            // own widget; -1 ends the property list.
            gtk_accessible_update_property(GTK_ACCESSIBLE(gtk_stack_add_child(stack, pages[i])),
                                           GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
        }
    }
    // Without a selection binding, the page tagged 0 is looked for.
    const int selected = a.selection ? a.selection.get() : 0;
    GtkWidget* visible = nullptr;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        place(pages[i], GTK_ALIGN_FILL, GTK_ALIGN_FILL);
        // The first match wins when tags repeat. With no match, visible stays null: the stack's
        // page is not changed here and every dot gets the paler fill.
        if (!visible && pageTag(pages[i], static_cast<int>(i)) == selected) visible = pages[i];
    }
    if (visible && gtk_stack_get_visible_child(stack) != visible) gtk_stack_set_visible_child(stack, visible);
    // Page dots: the selected one darker.
    std::vector<GtkWidget*> dots = childrenOf(r.dots);
    const std::size_t wantDots = a.showsIndexDots ? pages.size() : 0;
    // Dots are added and removed at the end only: going from five pages to three drops the last
    // two. Afterwards there are never more dots than pages, which the pages[i] lookup below relies
    // on.
    while (dots.size() > wantDots) {
        gtk_box_remove(GTK_BOX(r.dots), dots.back());
        dots.pop_back();
    }
    while (dots.size() < wantDots) {
        GtkWidget* dot = hw::shapeNew();
        gtk_widget_set_size_request(dot, 8, 8);
        gtk_box_append(GTK_BOX(r.dots), dot);
        dots.push_back(dot);
    }
    // Every dot is styled on each build, since the selection can move while the number of dots
    // stays the same.
    for (std::size_t i = 0; i < dots.size(); ++i) {
        hw::ShapeStyle settings;
        settings.path = hw::ShapePath::circle;
        settings.fill = pages[i] == visible ? Color{0, 0, 0, 0.8} : Color{0, 0, 0, 0.3};
        hw::shapeSetStyle(dots[i], settings);
    }
}

}  // namespace twk::platform::desktop::host
