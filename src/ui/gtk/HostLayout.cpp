/*
 * Turns the toolkit's layout terms into GTK alignment, expansion and sizes, and carries measured
 * sizes back to the views that ask for them. The helpers in the host namespace keep no state of
 * their own; a stack's spacer lengths and gaps follow from walking its node tree before GTK
 * measures anything. The Impl methods do share state: while layOutNow allocates the overlay,
 * reportSize collects its deliveries in a list, which layOutNow runs afterwards. At other times
 * reportSize queues them on the main queue.
 */
#include "ui/gtk/HostLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/Services.h"
#include "ui/gtk/HostImpl.h"
#include "ui/gtk/HostWidgets.h"

namespace twk::platform::desktop {

namespace host {

namespace {

// GTK's alignment for a place along one axis: its start, its end or the centre.
GtkAlign alignAlong(bool start, bool end) { return start ? GTK_ALIGN_START : end ? GTK_ALIGN_END : GTK_ALIGN_CENTER; }

// The spacer flags of the widgets `node` draws (see spacersAmong).
void collectSpacers(const ui::Node& node, std::vector<bool>& out) {
    switch (node.kind()) {
        case ui::NodeKind::empty: return;
        case ui::NodeKind::group:
            for (const auto& child : node.children()) collectSpacers(child, out);
            return;
        case ui::NodeKind::view:
            if (!node.children().empty()) collectSpacers(node.children()[0], out);
            return;
        default: out.push_back(node.kind() == ui::NodeKind::spacer);
    }
}

}  // namespace

GtkAlign toAlign(ui::HorizontalAlignment a) {
    return alignAlong(a == ui::HorizontalAlignment::leading, a == ui::HorizontalAlignment::trailing);
}
GtkAlign toAlign(ui::VerticalAlignment a) {
    return alignAlong(a == ui::VerticalAlignment::top, a == ui::VerticalAlignment::bottom);
}
GtkAlign horizontalOf(ui::Alignment a) {
    using A = ui::Alignment;
    // A corner counts on both axes: topLeading is a start here and in verticalOf. A value that
    // names no side on this axis, such as top, comes out centred.
    return alignAlong(a == A::leading || a == A::topLeading || a == A::bottomLeading,
                      a == A::trailing || a == A::topTrailing || a == A::bottomTrailing);
}
GtkAlign verticalOf(ui::Alignment a) {
    using A = ui::Alignment;
    return alignAlong(a == A::top || a == A::topLeading || a == A::topTrailing,
                      a == A::bottom || a == A::bottomLeading || a == A::bottomTrailing);
}

void place(GtkWidget* w, GtkAlign h, GtkAlign v) {
    // The computed expansion also takes in expanding descendants, so the widget's content and
    // expansion must be set before it is placed.
    gtk_widget_set_halign(w, gtk_widget_compute_expand(w, GTK_ORIENTATION_HORIZONTAL) ? GTK_ALIGN_FILL : h);
    gtk_widget_set_valign(w, gtk_widget_compute_expand(w, GTK_ORIENTATION_VERTICAL) ? GTK_ALIGN_FILL : v);
}

void setExpand(GtkWidget* w, std::optional<bool> horizontal, std::optional<bool> vertical) {
    // Setting a value, even false, stops GTK from asking the children; clearing the "set" flag in
    // the other branch lets their expansion count again.
    if (horizontal) gtk_widget_set_hexpand(w, *horizontal);
    else gtk_widget_set_hexpand_set(w, FALSE);
    if (vertical) gtk_widget_set_vexpand(w, *vertical);
    else gtk_widget_set_vexpand_set(w, FALSE);
}

GtkWidget* single(Record& r, const std::vector<GtkWidget*>& widgets, GtkOrientation orientation) {
    if (widgets.size() == 1) {
        // A GTK widget has one parent, so the holder gives up its children from an earlier pass
        // before the caller puts the single widget elsewhere.
        if (r.holder) hostwidgets::boxSetChildren(r.holder, {});
        return widgets[0];
    }
    // An empty list comes here too and yields an empty box.
    if (!r.holder) r.holder = own(hostwidgets::boxNew(orientation, static_cast<int>(kDefaultSpacing)));
    for (GtkWidget* w : widgets)
        place(w, orientation == GTK_ORIENTATION_VERTICAL ? GTK_ALIGN_CENTER : GTK_ALIGN_FILL,
              orientation == GTK_ORIENTATION_VERTICAL ? GTK_ALIGN_FILL : GTK_ALIGN_CENTER);
    hostwidgets::boxSetChildren(r.holder, widgets);
    return r.holder;
}

SpacerSize spacerSize(RenderContext::Axis axis, std::optional<double> minLength, bool besideUnboundedView) {
    const int length = static_cast<int>(minLength.value_or(kDefaultSpacerLength));
    switch (axis) {
        // A minimum of 20 in a vertical stack gives height 20 and vertical growth, or height 20
        // and no growth beside an unbounded view. The -1 leaves the other axis without a request.
        case RenderContext::Axis::vertical: return {-1, length, false, !besideUnboundedView};
        case RenderContext::Axis::horizontal: return {length, -1, !besideUnboundedView, false};
        case RenderContext::Axis::none: break;
    }
    return {-1, -1, true, true};
}

namespace {

bool unboundedAlong(const ui::Node& node, bool vertical) {
    // The outermost frame or fixed size along the axis decides.
    for (auto m = node.modifiers().rbegin(); m != node.modifiers().rend(); ++m) {
        // Modifiers are walked from last to first because a later one wraps the earlier ones. A
        // fixed size met first ends the search, whatever frames lie inside it.
        if (const auto* fixed = std::get_if<ui::FixedSize>(&*m);
            fixed && (vertical ? fixed->vertical : fixed->horizontal))
            return false;
        const auto* f = std::get_if<ui::Frame>(&*m);
        if (!f) continue;
        if (vertical ? f->height : f->width) return false;
        // A maximum of 300 bounds the view and an infinite one does not, whatever the content. A
        // frame with neither a size nor a maximum on this axis decides nothing, and the walk goes
        // on inward.
        if (const auto& most = vertical ? f->maxHeight : f->maxWidth) return !std::isfinite(*most);
    }
    const auto anyChild = [&] {
        return std::any_of(node.children().begin(), node.children().end(),
                           [vertical](const ui::Node& child) { return unboundedAlong(child, vertical); });
    };
    switch (node.kind()) {
        // A scroll view counts only along its own axis, and its content is not looked at.
        case ui::NodeKind::scrollView: return (node.args<ui::ScrollViewArgs>().axis == ui::Axis::vertical) == vertical;
        case ui::NodeKind::view:
        case ui::NodeKind::group:
        case ui::NodeKind::vstack:
        case ui::NodeKind::hstack:
        case ui::NodeKind::zstack:
        case ui::NodeKind::lazyVStack:
        case ui::NodeKind::lazyHStack: return anyChild();
        // A spacer ends here as well, so two spacers in one stack do not keep each other from
        // growing.
        default: return false;
    }
}

}  // namespace

bool holdsUnboundedViewAlong(const ui::Node& stack, RenderContext::Axis axis) {
    if (axis == RenderContext::Axis::none) return false;
    const bool vertical = axis == RenderContext::Axis::vertical;
    return std::any_of(stack.children().begin(), stack.children().end(),
                       [vertical](const ui::Node& child) { return unboundedAlong(child, vertical); });
}

// A text, a group of a spacer and a text, and an empty node give false, true, false.
std::vector<bool> spacersAmong(const ui::Node& stack) {
    std::vector<bool> out;
    for (const auto& child : stack.children()) collectSpacers(child, out);
    return out;
}

std::vector<int> stackGaps(const std::vector<bool>& spacers, int spacing) {
    std::vector<int> gaps(spacers.size(), 0);
    // With a spacing of 8, the flags false, false, true, false give gaps 0, 8, 0, 0.
    for (std::size_t i = 1; i < spacers.size(); ++i) gaps[i] = spacers[i - 1] || spacers[i] ? 0 : spacing;
    return gaps;
}

GridLines gridLines(const ui::GridArgs& a) {
    GridLines g;
    g.adaptive = std::any_of(a.items.begin(), a.items.end(),
                             [](const ui::GridItem& i) { return i.sizing == ui::GridItem::Sizing::adaptive; });
    // With no items this is true while adaptive is false, so an empty list describes one flexible
    // line.
    g.flexible = std::all_of(a.items.begin(), a.items.end(),
                             [](const ui::GridItem& i) { return i.sizing == ui::GridItem::Sizing::flexible; });
    g.lines = std::max<int>(1, static_cast<int>(a.items.size()));
    g.lineSpacing = static_cast<int>(a.items.empty() ? kDefaultSpacing : a.items[0].spacing.value_or(kDefaultSpacing));
    g.crossSpacing = static_cast<int>(a.spacing.value_or(kDefaultSpacing));
    return g;
}

GridCell gridCell(std::size_t index, int lines, bool vertical) {
    const int along = static_cast<int>(index) % lines, across = static_cast<int>(index) / lines;
    return {vertical ? along : across, vertical ? across : along, static_cast<std::size_t>(along)};
}

}  // namespace host

void GtkHost::Impl::setWindowSize(int w, int h) {
    if (!runtime || w <= 0 || h <= 0) return;
    const Size size{static_cast<double>(w), static_cast<double>(h)};
    // The size is stored before the callback runs, so a nested call with the same size does not
    // report it again.
    if (size != reportedSize) {
        reportedSize = size;
        if (options.onSizeChange) options.onSizeChange(size);
    }
    // Checked apart from the reported size, so that changed safe area insets reach the runtime
    // even when the size stays the same.
    const ui::Window& current = runtime->window();
    if (current.size == size && current.safeAreaInsets == options.safeArea) return;
    runtime->setWindow(ui::Window{size, options.safeArea});
}

// A view that measures itself learns its first size in the rebuild that
// made it, as the toolkit's layout pass tells it, before the reactions of
// that rebuild run (an appearance that queues work sees the size stored
// first). GTK would lay it out at its next frame, after those: so the host's
// widget is laid out here, at the size it has.
void GtkHost::Impl::layOutNow() {
    GtkWidget* parent = gtk_widget_get_parent(overlay);
    if (!parent || !gtk_widget_get_mapped(overlay)) return;
    const int width = gtk_widget_get_width(overlay), height = gtk_widget_get_height(overlay);
    if (width <= 0 || height <= 0) return;
    graphene_matrix_t matrix;
    GskTransform* transform = nullptr;
    // Allocation places the widget anew in its parent, so its present transform is passed along to
    // keep it where it is. The allocate call takes ownership of the transform; null means no
    // transform.
    if (gtk_widget_compute_transform(overlay, parent, &matrix)) transform = gsk_transform_matrix(nullptr, &matrix);
    int minimum = 0, natural = 0;
    // The results are not used: GTK expects a widget to be measured before it is allocated, with
    // the height measured for the width it will get.
    gtk_widget_measure(overlay, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    gtk_widget_measure(overlay, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    collectingReports = true;
    gtk_widget_allocate(overlay, width, height, -1, transform);
    collectingReports = false;
    // The list is moved out first, so a report that leads to another one does not change the list
    // being walked; collecting is off by then, and the new one goes to the main queue.
    auto reports = std::move(collectedReports);
    collectedReports.clear();
    for (auto& report : reports) report();
}

void GtkHost::Impl::reportSize(const std::string& identity, std::size_t index, int w, int h) {
    host::Record* r = records.find(identity);
    if (!r) return;
    auto it =
        std::find_if(r->reportedSizes.begin(), r->reportedSizes.end(), [&](const auto& e) { return e.first == index; });
    const std::pair<int, int> size{w, h};
    // An unchanged size ends here, so repeated allocations do not run the action again.
    if (it != r->reportedSizes.end() && it->second == size) return;
    if (it == r->reportedSizes.end()) r->reportedSizes.emplace_back(index, size);
    else it->second = size;
    // Reported after layout, never during it.
    auto deliver = [weak = weak_from_this(), identity, index, w, h] {
        // The host may be gone and the record replaced by the time this runs, so both are looked
        // up again rather than held.
        auto self = weak.lock();
        if (!self) return;
        host::Record* r = self->records.find(identity);
        if (!r) return;
        std::size_t k = 0;
        for (const ui::Modifier* m : r->mods) {
            const auto* s = std::get_if<ui::OnSizeChange>(m);
            if (!s) continue;
            // The index counts only the size-change modifiers, in the order planModifiers numbers
            // them: after a padding, a size change and a frame, a second size change has index 1.
            if (k++ != index) continue;
            if (s->action) {
                // The copy keeps the action alive if running it leads to a render that replaces
                // the modifier.
                auto action = s->action;
                action(Size{static_cast<double>(w), static_cast<double>(h)});
            }
            return;
        }
    };
    if (collectingReports) collectedReports.push_back(std::move(deliver));
    else platform::mainQueue().async(std::move(deliver));
}

}  // namespace twk::platform::desktop
