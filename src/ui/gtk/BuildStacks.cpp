// Stacks, scroll views, buttons and geometry readers: the kinds whose content
// holds their children in one box or layer.
#include <algorithm>

#include "ui/gtk/HostGestures.h"
#include "ui/gtk/HostImpl.h"
#include "ui/gtk/NodeBuilders.h"

namespace twk::platform::desktop::host {

namespace hw = hostwidgets;

namespace {

// Marks the empty widgets that stand for a stack's spacing between two views.
constexpr const char* kGapKey = "twk-stack-gap";

// `children` with the gaps before them: the gap widgets the box has, in
// order, are sized anew, and more are made where it has too few.
std::vector<GtkWidget*> withGaps(GtkWidget* box, const std::vector<GtkWidget*>& children, const std::vector<int>& gaps,
                                 bool vertical) {
    std::vector<GtkWidget*> old;
    for (GtkWidget* c = gtk_widget_get_first_child(box); c; c = gtk_widget_get_next_sibling(c))
        if (g_object_get_data(G_OBJECT(c), kGapKey)) old.push_back(c);
    std::vector<GtkWidget*> out;
    std::size_t used = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (gaps[i] > 0) {
            GtkWidget* gap = used < old.size() ? old[used] : hw::boxNew(GTK_ORIENTATION_VERTICAL, 0);
            ++used;
            g_object_set_data(G_OBJECT(gap), kGapKey, GINT_TO_POINTER(1));
            gtk_widget_set_size_request(gap, vertical ? -1 : gaps[i], vertical ? gaps[i] : -1);
            setExpand(gap, false, false);
            gtk_widget_set_can_target(gap, FALSE);
            out.push_back(gap);
        }
        out.push_back(children[i]);
    }
    return out;
}

// A box along one axis; each child sits at `cross` across it. A stack that
// leaves its spacing to the toolkit puts none beside a spacer: the box then
// spaces nothing and an empty widget stands between two other views.
void buildLinearStack(ContentBuild& b, GtkOrientation orientation, std::optional<double> spacing, GtkAlign cross) {
    const bool vertical = orientation == GTK_ORIENTATION_VERTICAL;
    if (!b.r.content) b.replace(hw::boxNew(orientation, 0), Variant::none);
    const auto axis = vertical ? RenderContext::Axis::vertical : RenderContext::Axis::horizontal;
    auto children = b.renderChildren(axis, holdsUnboundedViewAlong(b.node(), axis));
    for (GtkWidget* w : children) place(w, vertical ? cross : GTK_ALIGN_FILL, vertical ? GTK_ALIGN_FILL : cross);
    const auto spacers = spacing ? std::vector<bool>() : spacersAmong(b.node());
    const bool besideSpacers =
        spacers.size() == children.size() && std::find(spacers.begin(), spacers.end(), true) != spacers.end();
    if (!besideSpacers) {
        gtk_box_set_spacing(GTK_BOX(b.r.content), static_cast<int>(spacing.value_or(kDefaultSpacing)));
        hw::boxSetChildren(b.r.content, children);
        return;
    }
    gtk_box_set_spacing(GTK_BOX(b.r.content), 0);
    hw::boxSetChildren(
        b.r.content, withGaps(b.r.content, children, stackGaps(spacers, static_cast<int>(kDefaultSpacing)), vertical));
}

}  // namespace

void makeStackingLayer(ContentBuild& b) {
    b.replace(hw::layerNew(), Variant::none);
    hw::LayerLayout settings;
    settings.stack = true;
    hw::layerSetLayout(b.r.content, settings);
}

void buildVStack(ContentBuild& b) {
    const auto& a = b.node().args<ui::VStackArgs>();
    buildLinearStack(b, GTK_ORIENTATION_VERTICAL, a.spacing, toAlign(a.alignment));
}

void buildHStack(ContentBuild& b) {
    const auto& a = b.node().args<ui::HStackArgs>();
    buildLinearStack(b, GTK_ORIENTATION_HORIZONTAL, a.spacing, toAlign(a.alignment));
}

void buildZStack(ContentBuild& b) {
    const auto& a = b.node().args<ui::ZStackArgs>();
    if (!b.r.content) makeStackingLayer(b);
    auto children = b.renderChildren(RenderContext::Axis::none);
    for (GtkWidget* w : children) place(w, horizontalOf(a.alignment), verticalOf(a.alignment));
    hw::layerSetChildren(b.r.content, {}, nullptr, children);
}

void buildScrollView(ContentBuild& b) {
    Record& r = b.r;
    const auto& a = b.node().args<ui::ScrollViewArgs>();
    const bool vertical = a.axis == ui::Axis::vertical;
    if (!r.content) {
        b.replace(gtk_scrolled_window_new(), Variant::none);
        r.part = gtk_viewport_new(nullptr, nullptr);
        gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(r.part), FALSE);
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(r.content), r.part);
    }
    // Along the scrolling axis, content longer than the view keeps its
    // natural length and scrolls, rather than being squeezed to its minimum
    // (a row's wrapped text and picture would share the shortfall). Across
    // it, the content is as wide (or high) as the view, as long as its
    // minimum fits: at its natural width a grid of wrapping cells ran past
    // the view's edge, cut off there.
    gtk_scrollable_set_vscroll_policy(GTK_SCROLLABLE(r.part), vertical ? GTK_SCROLL_NATURAL : GTK_SCROLL_MINIMUM);
    gtk_scrollable_set_hscroll_policy(GTK_SCROLLABLE(r.part), vertical ? GTK_SCROLL_MINIMUM : GTK_SCROLL_NATURAL);
    const GtkPolicyType shown = a.showsIndicators ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(r.content), vertical ? GTK_POLICY_NEVER : shown,
                                   vertical ? shown : GTK_POLICY_NEVER);
    // Along its axis a scroll view takes the room it is offered, however long
    // its content: that length sets only how far it scrolls (a spacer beside
    // it keeps its least length, holdsUnboundedViewAlong).
    setExpand(r.content, true, true);
    const GtkOrientation o = vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
    if (!r.holder) r.holder = own(hw::boxNew(o, static_cast<int>(kDefaultSpacing)));
    // A lazy stack directly inside draws only the rows in view.
    RenderContext inner = b.cx;
    inner.verticalScroll = vertical ? gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(r.content)) : nullptr;
    ContentBuild scrolled{b.host, r, inner};
    auto children = scrolled.renderChildren(vertical ? RenderContext::Axis::vertical : RenderContext::Axis::horizontal);
    for (GtkWidget* w : children)
        place(w, vertical ? GTK_ALIGN_CENTER : GTK_ALIGN_FILL, vertical ? GTK_ALIGN_FILL : GTK_ALIGN_CENTER);
    hw::boxSetChildren(r.holder, children);
    gtk_widget_set_halign(r.holder, vertical ? GTK_ALIGN_FILL : GTK_ALIGN_START);
    // Along a vertical scroll the layer around places the content at the top.
    gtk_widget_set_valign(r.holder, GTK_ALIGN_FILL);
    // The viewport asks its content for its width at the view's height; a
    // box asked so tries width after width for the rows that fit, laying out
    // every row's texts a dozen times. A layer between asks for widths alone.
    GtkWidget* inside = gtk_viewport_get_child(GTK_VIEWPORT(r.part));
    if (!inside || !hw::isLayer(inside)) {
        inside = hw::layerNew();
        hw::LayerLayout settings;
        settings.heightAtOwnWidth = vertical;
        hw::layerSetLayout(inside, settings);
        gtk_viewport_set_child(GTK_VIEWPORT(r.part), inside);
    }
    if (gtk_widget_get_parent(r.holder) != inside) hw::layerSetChildren(inside, {}, r.holder, {});
}

void buildButton(ContentBuild& b) {
    Record& r = b.r;
    if (!r.content) {
        b.replace(gtk_button_new(), Variant::none);
        gtk_widget_add_css_class(r.content, "twk-button");
        gtk_widget_set_focus_on_click(r.content, FALSE);
        connectButton(r.content, b.host.weak_from_this(), r.identity);
    }
    auto children = b.renderChildren(RenderContext::Axis::none);
    GtkWidget* label = children.empty() ? nullptr : single(r, children, GTK_ORIENTATION_VERTICAL);
    if (label) place(label, GTK_ALIGN_CENTER, GTK_ALIGN_CENTER);
    if (gtk_button_get_child(GTK_BUTTON(r.content)) != label) {
        if (label) hw::detach(label);
        gtk_button_set_child(GTK_BUTTON(r.content), label);
    }
}

void buildGeometryReader(ContentBuild& b) {
    Record& r = b.r;
    if (!r.content) {
        b.replace(hw::layerNew(), Variant::none);
        setExpand(r.content, true, true);
    }
    auto children = b.renderChildren(RenderContext::Axis::none);
    GtkWidget* child = children.empty() ? nullptr : single(r, children, GTK_ORIENTATION_VERTICAL);
    if (child) place(child, GTK_ALIGN_START, GTK_ALIGN_START);
    hw::layerSetChildren(r.content, {}, child, {});
}

}  // namespace twk::platform::desktop::host
