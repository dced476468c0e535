// The GTK host's layout arithmetic (grids, spacers), without a display.
#include <gtest/gtest.h>

#include <vector>

#include "ui/Node.h"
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

TEST(HostLayout, ASpacerGrowsAlongItsStack) {
    using Axis = RenderContext::Axis;
    struct Case {
        Axis axis;
        std::optional<double> minLength;
        SpacerSize size;
    };
    const Case cases[] = {
        {Axis::vertical, std::nullopt, {-1, 8, false, true}},
        {Axis::vertical, 20.7, {-1, 20, false, true}},
        {Axis::horizontal, 0, {0, -1, true, false}},
        {Axis::none, 30, {-1, -1, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spacerSize(c.axis, c.minLength), c.size) << "axis " << static_cast<int>(c.axis);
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
