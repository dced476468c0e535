/*
 * Checks the headless test host: finding nodes, printing the tree, and delivering taps, long
 * presses, drags, page choices, alert buttons and size reports. A test builds a HeadlessHost
 * around a lambda view, drives it through selectors such as byText or byId, and then reads the
 * tree or what the handlers recorded. Handlers that write state do so through handles or bindings,
 * and the lookups that follow see the changed tree. Captured logs, counters and handles are
 * declared before the host because bodies and handlers refer to them, so they must outlive it.
 */
#include <gtest/gtest.h>

#include "TestViews.h"

using namespace twk::ui;
using namespace twk::ui::testing;
using twk::platform::headless::HeadlessPlatform;

namespace {

// Selectors match by id, kind, view type or text, and nth counts from 0. Fn<1> gives the inner
// view a type of its own, so byView can tell it from the root.
TEST(HeadlessHost, FindsNodesAndReportsMissesWithTheTree) {
    HeadlessPlatform p;
    HeadlessHost host(p, Fn<>([](Context&) {
                          return VStack({.spacing = 0}, Text("one").accessibilityId("first"), Text("two"),
                                        Fn<1>([](Context&) { return Divider(); }));
                      }));
    EXPECT_EQ(host.find(byId("first")).text(), "one");
    EXPECT_EQ(host.find(byKind(NodeKind::text).nth(1)).text(), "two");
    EXPECT_EQ(host.count(byKind(NodeKind::text)), 2u);
    // A view's node has the result of its body as its child.
    EXPECT_EQ(host.find(byView<Fn<1>>()).children().at(0).kind(), NodeKind::divider);
    EXPECT_FALSE(host.exists(byText("three")));
    try {
        host.find(byText("three"));
        // Reached only if find returned; without it a find that stopped throwing would pass
        // unnoticed.
        FAIL() << "a miss throws";
    } catch (const NotFound& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("no node matches byText(\"three\")"), std::string::npos) << what;
        EXPECT_NE(what.find("  VStack(spacing: 0)\n    Text \"one\" [first]\n"), std::string::npos) << what;
    }
}

// The dump indents two spaces per level. The id is printed before the modifiers even where .id()
// was called after .font(), and the modifiers keep the order in which they were applied. The
// shape's two paddings stay separate entries, and a padding given no amount prints none.
TEST(HeadlessHost, DumpShowsKindsArgumentsIdsAndModifiersIndented) {
    HeadlessPlatform p;
    HeadlessHost host(p, Fn<>([](Context&) {
                          return ZStack(ColorView({1, 1, 1, 1}).ignoresSafeArea(),
                                        VStack({.alignment = HorizontalAlignment::leading},
                                               Text("Title").font({.size = 17, .weight = FontWeight::bold}).id("t"),
                                               RoundedRectangle(2, CornerStyle::continuous)
                                                   .fill(colors::systemGray)
                                                   .frame({.width = 64, .height = 4})
                                                   .padding(Edge::top, 12)
                                                   .padding(Edge::bottom, 16))
                                            .padding(Edge::bottom));
                      }));
    EXPECT_EQ(host.dump(),
              "Fn<0>\n"
              "  ZStack\n"
              "    Color #FFFFFF .ignoresSafeArea(all)\n"
              "    VStack(alignment: leading) .padding(bottom)\n"
              "      Text \"Title\" #t .font(17 bold)\n"
              "      Shape roundedRectangle(2, continuous) fill #8E8E93 .frame(width: 64, height: 4) "
              ".padding(top, 12) .padding(bottom, 16)\n");
}

// Neither Text("Delete") nor its HStack has a handler, so the tap climbs to the Button. On "cell"
// the first onTap applied is the inner one and runs alone. For "inert" no ancestor has a handler,
// and tap throws.
TEST(HeadlessHost, TapReachesTheNearestTappableAncestor) {
    HeadlessPlatform p;
    Log log;
    HeadlessHost host(p, Fn<>([&](Context&) {
                          return VStack(Button([&] { log("button"); }, HStack(NamedImage("icon"), Text("Delete"))),
                                        Text("cell").onTap([&] { log("cell"); }).padding().onTap([&] { log("outer"); }),
                                        Text("inert"));
                      }));
    host.tap(byText("Delete"));
    host.tap(byText("cell"));
    EXPECT_EQ(log.take(), (Lines{"button", "cell"})) << "the innermost handler of a node wins";
    EXPECT_THROW(host.tap(byText("inert")), NotFound);
}

TEST(HeadlessHost, LongPressNeedsItsMinimumDurationAndStaysWithinDistance) {
    HeadlessPlatform p;
    int presses = 0;
    HeadlessHost host(p, Fn<>([&](Context&) {
                          return Text("row").onLongPress({.minimumDuration = 0.5, .action = [&] { ++presses; }});
                      }));
    // The first press is too short, 0.3 against 0.5; the second is long enough but moves 11. Of
    // the passing calls below, one moves exactly 10, so 10 is still within the limit.
    host.longPress(byText("row"), 0.3);
    host.longPress(byText("row"), 0.6, 11);
    EXPECT_EQ(presses, 0);
    host.longPress(byText("row"));
    host.longPress(byText("row"), 2.0, 10);
    EXPECT_EQ(presses, 2);
}

TEST(HeadlessHost, DragIsRecognisedPastItsMinimumDistanceAndEndsWithTheLastTranslation) {
    HeadlessPlatform p;
    Log log;
    // Refilled by the body at each rebuild, so the drag handlers write the same state that the
    // offset is read from.
    State<double> translation;
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          translation = cx.state("translation", 0.0);
                          return VStack(Text("panel"))
                              .offset(0, *translation)
                              .accessibilityId("panel")
                              .onDrag({.minimumDistance = 10,
                                       .onChanged = [&](const DragValue& v) { translation.set(v.translation.height); },
                                       .onEnded =
                                           [&](const DragValue& v) {
                                               log("end " + std::to_string(static_cast<int>(v.translation.height)));
                                               translation.set(0);
                                           }});
                      }));
    // 9.9 stays under 10, so onEnded must not run.
    host.drag(byText("panel"), {{0, 4}, {0, 9.9}});
    EXPECT_EQ(log.take(), Lines{}) << "a drag shorter than the minimum is not recognised";

    // Step by step: 5 is below the minimum, 40 starts the drag and moves the panel to 40, and 25
    // moves it back. end() hands over the last translation, 25, not the largest, and the handler
    // resets the offset to 0.
    auto drag = host.beginDrag(byText("panel"));
    drag.moveTo({0, 5});
    EXPECT_FALSE(drag.recognised());
    drag.moveTo({0, 40});
    EXPECT_EQ(host.find(byId("panel")).modifier<Offset>()->y, 40);
    drag.moveTo({0, 25});
    EXPECT_EQ(host.find(byId("panel")).modifier<Offset>()->y, 25);
    drag.end();
    EXPECT_EQ(log.take(), Lines{"end 25"});
    EXPECT_EQ(host.find(byId("panel")).modifier<Offset>()->y, 0);
}

TEST(HeadlessHost, PageSelectionWritesTheTagOfThePageThroughTheBinding) {
    HeadlessPlatform p;
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          auto page = cx.state("page", 0);
                          return VStack(Pager({.selection = page.binding()},
                                              ForEach(
                                                  std::vector<int>{0, 1, 2}, [](int i) { return i; },
                                                  [](int i) { return Text("page " + std::to_string(i)).tag(i * 10); }))
                                            .accessibilityId("pager"),
                                        Text("selected " + std::to_string(*page)));
                      }));
    // The page at index 2 carries the tag 2 * 10 = 20, and the tag goes into the bound state.
    // Writing the index instead would give "selected 2" and fail.
    host.selectPage(byId("pager"), 2);
    EXPECT_TRUE(host.exists(byText("selected 20")));
    EXPECT_EQ(host.find(byId("pager")).args<PagerArgs>().selection.get(), 20);
}

// The action logs the flag as it reads it while running, so "closed" shows that the host cleared
// show first. Cancel clears the flag too and logs nothing.
TEST(HeadlessHost, AlertButtonClosesTheAlertThenRunsItsAction) {
    HeadlessPlatform p;
    Log log;
    HeadlessHost host(p, Fn<>([&](Context& cx) {
                          auto show = cx.state("show", false);
                          return Text("row")
                              .onLongPress({.action = [show] { show.set(true); }})
                              .alert(show.binding(),
                                     {.title = "Delete Item",
                                      .message = "Are you sure you want to delete this item?",
                                      .buttons = {{.label = "Delete",
                                                   .role = AlertButton::Role::destructive,
                                                   .action = [&, show] { log(show.get() ? "open" : "closed"); }},
                                                  AlertButton::cancel()}});
                      }));
    EXPECT_EQ(host.alert(), nullptr);
    host.longPress(byText("row"));
    ASSERT_NE(host.alert(), nullptr);
    EXPECT_EQ(host.alert()->alert.title, "Delete Item");
    host.tapAlertButton("Delete");
    EXPECT_EQ(log.take(), Lines{"closed"});
    EXPECT_EQ(host.alert(), nullptr);
    host.longPress(byText("row"));
    host.tapAlertButton("Cancel");
    EXPECT_EQ(host.alert(), nullptr);
    EXPECT_EQ(log.take(), Lines{});
}

TEST(HeadlessHost, SizeReportsReachTheHandlerOnlyWhenTheSizeChanges) {
    HeadlessPlatform p;
    std::vector<double> heights;
    HeadlessHost host(p, Fn<>([&](Context&) {
                          return VStack(Text("content")).onSizeChange([&](Size s) { heights.push_back(s.height); });
                      }));
    // The second report repeats 390 by 400 and is not passed on; only the heights 400 and 420
    // arrive.
    host.reportSize(byKind(NodeKind::vstack), {390, 400});
    host.reportSize(byKind(NodeKind::vstack), {390, 400});
    host.reportSize(byKind(NodeKind::vstack), {390, 420});
    EXPECT_EQ(heights, (std::vector<double>{400, 420}));
}

}  // namespace
