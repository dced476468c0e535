#pragma once

// How the GTK host lays out what it draws: where a child sits in its
// container (GTK's alignment and expansion), the toolkit's default spacings,
// and the arithmetic of grids and spacers (pure: callable without a display).

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "ui/Node.h"
#include "ui/gtk/WidgetRecords.h"

namespace twk::platform::desktop::host {

// Sizes the toolkit leaves to itself when a view gives none.
inline constexpr double kDefaultSpacing = 8;
inline constexpr double kDefaultSpacerLength = 8;
inline constexpr double kDefaultPadding = ui::headlessDefaultPadding;
inline constexpr double kCircularProgressSize = 20;

// Where a node is drawn: along which axis its container stacks, and the text
// alignment it inherits.
struct RenderContext {
    enum class Axis { none, vertical, horizontal };
    Axis axis = Axis::none;
    std::optional<ui::TextAlignment> textAlignment{};
    // The vertical scroll view the node is directly in, for a lazy stack.
    GtkAdjustment* verticalScroll = nullptr;
    // The stack the node is directly in holds a view that takes all the room
    // it is offered along the stack's axis: a spacer keeps its least length.
    bool besideUnboundedView = false;
};

GtkAlign toAlign(ui::HorizontalAlignment a);
GtkAlign toAlign(ui::VerticalAlignment a);
GtkAlign horizontalOf(ui::Alignment a);
GtkAlign verticalOf(ui::Alignment a);

// A flexible child fills its slot; a fixed one sits where the container aligns it.
void place(GtkWidget* w, GtkAlign h, GtkAlign v);
// Sets the widget's expansion on each axis, or leaves it to its children (empty).
void setExpand(GtkWidget* w, std::optional<bool> horizontal, std::optional<bool> vertical);

// The one widget of `widgets`, or the record's holder box with all of them
// where one is expected.
GtkWidget* single(Record& r, const std::vector<GtkWidget*>& widgets, GtkOrientation orientation);

// A spacer's size request and expansion: along its stack it is at least its
// minimum length and grows, unless a view beside it takes all the room it is
// offered (then the spacer keeps its least length); outside a stack it grows
// both ways.
struct SpacerSize {
    int width = -1, height = -1;
    bool hexpand = true, vexpand = true;
    friend bool operator==(const SpacerSize&, const SpacerSize&) = default;
};
SpacerSize spacerSize(RenderContext::Axis axis, std::optional<double> minLength, bool besideUnboundedView = false);

// Whether a stack along `axis` holds a child that takes all the room it is
// offered along that axis: a scroll view along it, or a view framed without
// a maximum there (or holding one), that no frame or fixed size outside
// bounds. GTK would share the stack's free room equally between such a view
// and a spacer beside it: a short list with a spacer below it ended halfway
// down the screen, and a title framed to take the width its row leaves gave
// half of it to the spacer before the age text.
bool holdsUnboundedViewAlong(const ui::Node& stack, RenderContext::Axis axis);

// Whether each widget drawn for a stack's children is a spacer's, in the
// order the host draws them: a group's children and a view's body in their
// place, nothing for an empty node.
std::vector<bool> spacersAmong(const ui::Node& stack);
// The room before each child of a stack that leaves its spacing to the
// toolkit (the first child's is 0): the default spacing between two views,
// none beside a spacer, whose own length is the room between its neighbours
// (its minimum is that spacing). A row of a picture between two spacers
// capped at 4 and a label thus leaves the label all but 38 points of it.
std::vector<int> stackGaps(const std::vector<bool>& spacers, int spacing);

// The lines of a lazy grid: how many (one per item, at least one), the
// spacing between them (the first item's) and across them (the grid's), and
// whether an item is adaptive (a flowing grid) or all are flexible (equal lines).
struct GridLines {
    int lines = 1;
    int lineSpacing = 0, crossSpacing = 0;
    bool adaptive = false, flexible = false;
    friend bool operator==(const GridLines&, const GridLines&) = default;
};
GridLines gridLines(const ui::GridArgs& a);

// Where the `index`th child of a fixed grid goes: children fill a line (a
// row of a vertical grid, a column of a horizontal one) item by item, then
// the next; `item` is the grid item of its line position.
struct GridCell {
    int column = 0, row = 0;
    std::size_t item = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};
GridCell gridCell(std::size_t index, int lines, bool vertical);

}  // namespace twk::platform::desktop::host
