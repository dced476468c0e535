// The GTK host's layout arithmetic (grids, spacers), without a display.
#include <gtest/gtest.h>

#include <vector>

#include "ui/Node.h"
#include "ui/Ui.h"
#include "ui/gtk/HostLayout.h"

namespace twk::platform::desktop::host {
namespace {

using Sizing = ui::GridItem::Sizing;

TEST(HostLayout, GridLinesComeFromTheItems) {
    struct Case {
        const char* what;
        ui::GridArgs args;
        GridLines lines;
    };
    const Case cases[] = {
        {"no items: one line, default spacings", {}, {1, 8, 8, false, true}},
        {"one line per item, the first item's spacing",
         {.items = {{.sizing = Sizing::flexible, .spacing = 4}, {.sizing = Sizing::flexible, .spacing = 30}},
          .spacing = 12},
         {2, 4, 12, false, true}},
        {"a fixed item: not all flexible", {.items = {{.sizing = Sizing::fixed}, {}}}, {2, 8, 8, false, false}},
        {"an adaptive item: a flowing grid",
         {.items = {{.sizing = Sizing::adaptive, .minimum = 80}}},
         {1, 8, 8, true, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(gridLines(c.args), c.lines) << c.what;
}

TEST(HostLayout, GridChildrenFillALineThenTheNext) {
    struct Case {
        std::size_t index;
        int lines;
        bool vertical;
        GridCell cell;
    };
    const Case cases[] = {
        {0, 3, true, {0, 0, 0}},  {2, 3, true, {2, 0, 2}},  {3, 3, true, {0, 1, 0}},  {7, 3, true, {1, 2, 1}},
        {0, 3, false, {0, 0, 0}}, {2, 3, false, {0, 2, 2}}, {4, 3, false, {1, 1, 1}}, {5, 1, true, {0, 5, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gridCell(c.index, c.lines, c.vertical), c.cell)
            << "child " << c.index << " of " << (c.vertical ? "a vertical" : "a horizontal") << " grid of " << c.lines;
}

// Along its stack a spacer is at least its minimum length and grows, unless
// a view beside it takes all the room it is offered there: a scroll view
// along the stack, or a view framed without a maximum along it (or holding
// one), that nothing outside bounds.
TEST(HostLayout, ASpacerGrowsAlongItsStackUnlessAViewBesideItTakesAllTheRoom) {
    using Axis = RenderContext::Axis;
    auto list = [] { return ui::ScrollView({.axis = ui::Axis::vertical}, ui::Text("row")); };
    auto wide = [] { return ui::Text("title").frame({.maxWidth = ui::infinity}); };
    struct Case {
        const char* what;
        Axis axis;
        std::optional<double> minLength;
        ui::Node stack;
        SpacerSize size;
    };
    const Case cases[] = {
        {"a column of texts",
         Axis::vertical,
         std::nullopt,
         ui::VStack(ui::Text("a"), ui::Spacer()),
         {-1, 8, false, true}},
        {"its own minimum", Axis::vertical, 20.7, ui::VStack(ui::Text("a"), ui::Spacer()), {-1, 20, false, true}},
        {"a row", Axis::horizontal, 0, ui::HStack(ui::Text("a"), ui::Spacer()), {0, -1, true, false}},
        {"outside a stack", Axis::none, 30, ui::ZStack(list(), ui::Spacer()), {-1, -1, true, true}},
        {"below a list",
         Axis::vertical,
         std::nullopt,
         ui::VStack(list().accessibilityId("list"), ui::Spacer()),
         {-1, 8, false, false}},
        {"below a list in a view's group",
         Axis::vertical,
         std::nullopt,
         ui::VStack(ui::Group(ui::Text("a"), list()), ui::Spacer()),
         {-1, 8, false, false}},
        {"below a list framed to a height",
         Axis::vertical,
         std::nullopt,
         ui::VStack(list().frame({.height = 300}), ui::Spacer()),
         {-1, 8, false, true}},
        {"below a list framed up to a height",
         Axis::vertical,
         std::nullopt,
         ui::VStack(list().frame({.maxHeight = 300}), ui::Spacer()),
         {-1, 8, false, true}},
        {"below a list framed to grow",
         Axis::vertical,
         std::nullopt,
         ui::VStack(list().frame({.height = 300}).frame({.maxHeight = ui::infinity}), ui::Spacer()),
         {-1, 8, false, false}},
        {"beside a list scrolling across",
         Axis::horizontal,
         std::nullopt,
         ui::HStack(list(), ui::Spacer()),
         {8, -1, true, false}},
        {"beside a column holding a title framed to grow",
         Axis::horizontal,
         std::nullopt,
         ui::HStack(ui::VStack(wide(), ui::Text("body")), ui::Spacer(), ui::Text("age")),
         {8, -1, false, false}},
        {"beside that title at its ideal width",
         Axis::horizontal,
         std::nullopt,
         ui::HStack(wide().fixedSize(), ui::Spacer()),
         {8, -1, true, false}},
        {"below that title: it grows across",
         Axis::vertical,
         std::nullopt,
         ui::VStack(wide(), ui::Spacer()),
         {-1, 8, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spacerSize(c.axis, c.minLength, holdsUnboundedViewAlong(c.stack, c.axis)), c.size) << c.what;
}

// A stack that leaves its spacing to the toolkit puts it between two views
// and none beside a spacer, which is itself the room between its neighbours.
TEST(HostLayout, AStacksDefaultSpacingGoesBetweenViewsAndNotBesideASpacer) {
    struct Case {
        const char* what;
        std::vector<bool> spacers;
        std::vector<int> gaps;
    };
    const Case cases[] = {
        {"no children", {}, {}},
        {"two views", {false, false}, {0, 8}},
        {"a spacer between two views", {false, true, false}, {0, 0, 0}},
        {"a spacer, then two views", {true, false, false}, {0, 0, 8}},
        {"spacer, picture, spacer, label, spacer", {true, false, true, false, true}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(stackGaps(c.spacers, 8), c.gaps) << c.what;

    // In the order the host draws them: a group's children in its place, an
    // empty node not at all, a spacer with modifiers still a spacer.
    const ui::Node stack =
        ui::HStack(ui::Spacer().frame({.maxWidth = 4}), ui::Group(ui::Text("a"), ui::Empty(), ui::Spacer(0)),
                   ui::Empty(), ui::ColorView(ui::colors::red));
    EXPECT_EQ(spacersAmong(stack), (std::vector<bool>{true, false, true, false}));
}

}  // namespace
}  // namespace twk::platform::desktop::host
