/*
 * Checks a bottom sheet at two levels: first the arithmetic for its offset, its dismissal and its
 * presence binding on plain values, then the view built into a tree. The view tests drive it
 * through reported sizes, taps, drags and an advanced clock, and read the result back from the
 * tree's modifiers. The measured panel height feeds both the hidden offset and the release
 * threshold, so a size has to be reported before a drag can be judged in numbers. Callbacks append
 * to one shared log, which shows their order and count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommonUIComponents/BottomSheet/BottomSheetView.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/headless/HeadlessHost.h"

using namespace twk;
using app::BottomSheetConfiguration;
using app::BottomSheetView;
using app::kBottomSheetContentId;
using app::kBottomSheetDimId;
using app::kBottomSheetPanelId;

namespace {

// The offset is the 100 point spacer, plus the height when hidden, plus the translation held at
// -maxOverDrag from below. Hidden at 400 gives 100 + 400 = 500; shown and pulled up by 100 with a
// limit of 30 gives 100 - 30 = 70.
TEST(BottomSheetRules, OffsetFollowsShownStateHeightAndClampedTranslation) {
    struct Case {
        bool show;
        double height, translation, maxOverDrag, offset;
    };
    const std::vector<Case> cases = {
        {true, 400, 0, 30, 100},                               // at rest: only the spacer is pushed below the edge
        {false, 400, 0, 30, 500},                              // hidden: the whole panel below the edge
        {false, 0, 0, 30, 100},                                // not yet measured
        {true, 400, 50, 30, 150},                              // downwards without limit
        {true, 400, 900, 30, 1000}, {true, 400, -20, 30, 80},  // upwards within the limit
        {true, 400, -100, 30, 70},                             // upwards held at maxOverDrag
        {true, 400, -100, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.show << " " << c.height << " " << c.translation);
        EXPECT_EQ(app::bottomSheetOffset(c.show, c.height, c.translation, c.maxOverDrag), c.offset);
    }
}

// The threshold is the height less the 100 point spacer, times the ratio: (400 - 100) * 0.3 = 90,
// and (200 - 100) * 0.3 = 30. The comparison is strict, so a panel of height 100, whose threshold
// is 0, stays on a release at 0 and leaves at 1.
TEST(BottomSheetRules, ReleaseDismissesOnlyStrictlyPastTheThreshold) {
    struct Case {
        double translation, height, ratio;
        bool dismisses;
    };
    const std::vector<Case> cases = {
        {90, 400, 0.3, false},  {90.0001, 400, 0.3, true}, {91, 400, 0.3, true},
        {-50, 400, 0.3, false}, {30, 200, 0.3, false},     {30.5, 200, 0.3, true},
        {0, 100, 0.3, false},   {1, 100, 0.3, true},       {10, 400, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.translation << " " << c.height << " " << c.ratio);
        EXPECT_EQ(app::shouldDismissOnDragEnd(c.translation, c.height, c.ratio), c.dismisses);
    }
    EXPECT_EQ(app::bottomSheetDismissThreshold(400, 0.3), 90);
}

TEST(BottomSheetRules, IsPresentReadsPresenceAndOnlyClearsOnFalse) {
    std::optional<int> item;
    ui::Binding<std::optional<int>> binding([&] { return item; }, [&](std::optional<int> v) { item = v; });
    auto present = app::isPresent(binding);
    EXPECT_FALSE(present.get());
    present.set(true);
    EXPECT_FALSE(item.has_value()) << "writing true changes nothing";
    item = 7;
    EXPECT_TRUE(present.get());
    // True carries no value to store, so an item already there has to survive the write.
    present.set(true);
    EXPECT_EQ(item, 7);
    present.set(false);
    EXPECT_FALSE(item.has_value());
}

class BottomSheetViewTest : public ::testing::Test {
protected:
    BottomSheetViewTest() { p.windows->windowList.at(0).safeAreaInsets = {47, 0, 34, 0}; }

    // The dismissal callback captures the fixture, so a sheet must not outlive the test that made
    // it. Without an argument the sheet has no configuration of its own.
    BottomSheetView sheet(std::optional<BottomSheetConfiguration> configuration = std::nullopt) {
        return BottomSheetView({.configuration = std::move(configuration),
                                .onDismiss = [this] { log.push_back("onDismiss"); },
                                .content = [] { return ui::Text("menu"); }});
    }
    // Shown, measured at 400 points (300 visible).
    std::unique_ptr<ui::HeadlessHost> shown(ui::Node root) {
        auto host = std::make_unique<ui::HeadlessHost>(p, std::move(root));
        // The reported height includes the spacer, so the default ratio of 0.3 gives a threshold
        // of (400 - 100) * 0.3 = 90, the number the drag tests are built around.
        host->reportSize(ui::byId(kBottomSheetPanelId), {390, 400});
        return host;
    }
    // Searches the tree anew on each call, so a test reads the current value after a drag, tap or
    // clock step.
    static double offset(const ui::HeadlessHost& host) {
        return host.find(ui::byId(kBottomSheetPanelId)).modifier<ui::Offset>()->y;
    }
    static double dimOpacity(const ui::HeadlessHost& host) {
        return host.find(ui::byId(kBottomSheetDimId)).modifier<ui::Opacity>()->value;
    }
    // Gives the view object held by the tree, whose dismiss acts on the sheet on screen. The
    // reference is good only while something holds that view, so fetch it again for each call.
    static const BottomSheetView& liveSheet(const ui::HeadlessHost& host) {
        return *std::dynamic_pointer_cast<const BottomSheetView>(
            host.find(ui::byView<BottomSheetView>()).args<ui::ViewArgs>().view);
    }

    platform::headless::HeadlessPlatform p;
    std::vector<std::string> log;
};

TEST_F(BottomSheetViewTest, SpringsUpOneTurnAfterAppearing) {
    ui::Runtime runtime(sheet(), {{390, 844}, {47, 0, 34, 0}});
    auto find = [&](const char* id) {
        const ui::Node* found = nullptr;
        ui::forEachNode(runtime.tree(), [&](const ui::Node& n, const auto&) {
            if (n.accessibilityId() == id) found = &n;
            return !found;
        });
        return found;
    };
    EXPECT_EQ(find(kBottomSheetDimId)->modifier<ui::Opacity>()->value, 0) << "hidden when it comes on screen";
    p.runUntilIdle();
    EXPECT_EQ(find(kBottomSheetDimId)->modifier<ui::Opacity>()->value, 1);
    // No height has been reported here, and 100 still holds because a shown sheet's offset leaves
    // the height out.
    EXPECT_EQ(find(kBottomSheetPanelId)->modifier<ui::Offset>()->y, 100);
    ASSERT_TRUE(runtime.lastAnimation());
    EXPECT_EQ(*runtime.lastAnimation(), app::bottomSheetSpring());
    EXPECT_EQ(app::bottomSheetSpring(), ui::Animation::interactiveSpring(0.35, 0.78, 0));
}

TEST_F(BottomSheetViewTest, LayoutOfDimLayerAndPanel) {
    auto host = shown(sheet());
    const auto& dim = host->find(ui::byId(kBottomSheetDimId));
    EXPECT_EQ(dim.args<ui::ColorArgs>().color, (ui::Color{0, 0, 0, 0.3}));
    EXPECT_EQ(dim.modifier<ui::IgnoresSafeArea>()->edges, ui::allEdges);
    ASSERT_TRUE(dim.modifier<ui::OnTap>());

    const auto& panel = host->find(ui::byId(kBottomSheetPanelId));
    EXPECT_EQ(panel.args<ui::VStackArgs>().spacing, 0);
    ASSERT_EQ(panel.children().size(), 3u);
    EXPECT_EQ(panel.children()[0].args<ui::ShapeArgs>().shape.cornerRadius, 2) << "the default indicator";
    EXPECT_EQ(panel.children()[1].modifier<ui::Frame>()->maxWidth, ui::infinity);
    EXPECT_FALSE(panel.children()[1].modifier<ui::FixedSize>()->horizontal);
    EXPECT_TRUE(panel.children()[1].modifier<ui::FixedSize>()->vertical);
    // The strip is clear, so the panel's background shows through it when an upward pull lifts
    // part of it above the edge.
    const auto& spacer = panel.children()[2];
    EXPECT_EQ(spacer.args<ui::ShapeArgs>().fill, ui::colors::clear);
    EXPECT_EQ(spacer.modifier<ui::Frame>()->maxHeight, app::kBottomPaddingHeight);
    EXPECT_EQ(spacer.modifier<ui::Frame>()->maxWidth, 390);

    EXPECT_EQ(panel.modifier<ui::IgnoresSafeArea>()->edges, ui::allEdges);
    EXPECT_EQ(panel.modifier<ui::Background>()->content->args<ui::ShapeArgs>().shape.cornerRadius, 32);
    const auto* frame = panel.modifier<ui::Frame>();
    EXPECT_EQ(frame->height, 844 - 47 - 34) << "the reader's height, safe area excluded";
    EXPECT_FALSE(frame->width);
    EXPECT_EQ(frame->alignment, ui::Alignment::bottom);
    EXPECT_EQ(panel.modifier<ui::Animated>()->animation, app::bottomSheetSpring());
    EXPECT_EQ(panel.modifier<ui::OnDrag>()->minimumDistance, 10);
    EXPECT_TRUE(panel.modifier<ui::OnDrag>()->simultaneous);
}

TEST_F(BottomSheetViewTest, DragFollowsDownFreelyUpToTheOverDragAndSpringsBack) {
    auto host = shown(sheet());
    auto drag = host->beginDrag(ui::byId(kBottomSheetPanelId));
    // Positions are measured from the start of the drag, not added up: 9 and then 50 gives 100 +
    // 50 = 150.
    drag.moveTo({0, 9});
    EXPECT_EQ(offset(*host), 100) << "shorter than 10 points: nothing";
    drag.moveTo({0, 50});
    EXPECT_EQ(offset(*host), 150);
    drag.moveTo({0, -100});
    EXPECT_EQ(offset(*host), 70) << "lifted by maxOverDrag only";
    drag.end();
    EXPECT_EQ(offset(*host), 100);
    // A full second is well past the 0.15 s reporting delay, so a dismissal started by the release
    // would have reached the log.
    host->advance(1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(dimOpacity(*host), 1);

    host->drag(ui::byId(kBottomSheetPanelId), {{0, 5}});  // never recognised
    host->advance(1);
    EXPECT_TRUE(log.empty());
}

TEST_F(BottomSheetViewTest, ReleaseAtTheThresholdStaysAndPastItLeaves) {
    struct Case {
        double release;
        bool leaves;
    };
    for (const auto& c : std::vector<Case>{{90, false}, {90.001, true}, {200, true}, {-40, false}}) {
        SCOPED_TRACE(c.release);
        log.clear();
        auto host = shown(sheet());
        // The first point passes the 10 point minimum, so the drag is recognised; the last one is
        // where it is released.
        host->drag(ui::byId(kBottomSheetPanelId), {{0, 20}, {0, c.release}});
        EXPECT_EQ(dimOpacity(*host), c.leaves ? 0 : 1);
        // On leaving, the release translation is dropped: a release at 200 also ends at 100 + 400
        // = 500, not 700.
        EXPECT_EQ(offset(*host), c.leaves ? 500 : 100);
        host->advance(0.15);
        EXPECT_EQ(log.size(), c.leaves ? 1u : 0u);
    }
}

TEST_F(BottomSheetViewTest, GrowingContentRaisesTheThreshold) {
    auto host = shown(sheet());
    host->reportSize(ui::byId(kBottomSheetPanelId), {390, 500});  // 400 visible: threshold 120
    EXPECT_EQ(offset(*host), 100) << "still standing on the bottom edge";
    // 120 would pass the old threshold of 90, so staying shows that the new height is used; at
    // exactly (500 - 100) * 0.3 = 120 the strict comparison still holds the sheet.
    host->drag(ui::byId(kBottomSheetPanelId), {{0, 120}});
    host->advance(0.2);
    EXPECT_TRUE(log.empty());
    host->drag(ui::byId(kBottomSheetPanelId), {{0, 121}});
    host->advance(0.2);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(BottomSheetViewTest, DimTapLeavesAndReportsAfterTheDelay) {
    auto host = shown(sheet());
    host->tap(ui::byText("menu"));
    host->advance(1);
    EXPECT_TRUE(log.empty()) << "a tap on the content does nothing";
    EXPECT_EQ(dimOpacity(*host), 1);

    host->tap(ui::byId(kBottomSheetDimId));
    EXPECT_EQ(dimOpacity(*host), 0);
    EXPECT_EQ(offset(*host), 500) << "slides to its hidden offset";
    EXPECT_EQ(*host->runtime().lastAnimation(), app::bottomSheetSpring());
    // 0.149 and then 0.001 bracket the 0.15 s delay: nothing a millisecond early, the report on
    // time.
    host->advance(0.149);
    EXPECT_TRUE(log.empty());
    host->advance(0.001);
    EXPECT_EQ(log, std::vector<std::string>{"onDismiss"});
    EXPECT_TRUE(host->exists(ui::byId(kBottomSheetPanelId))) << "taking it off the screen is the host's work";
}

TEST_F(BottomSheetViewTest, DismissRunsTheCompletionBeforeOnDismissAndReportsOncePerDeparture) {
    auto host = shown(sheet());
    liveSheet(*host).dismiss([this] { log.push_back("completion"); });
    host->settle();
    EXPECT_EQ(dimOpacity(*host), 0);
    // Stops short of the 0.15 s delay, so the requests below arrive while the first departure is
    // still pending. The second completion is dropped, not queued behind the first.
    host->advance(0.1);
    // A second request, and a tap, while leaving: nothing more is reported.
    liveSheet(*host).dismiss([this] { log.push_back("second completion"); });
    host->tap(ui::byId(kBottomSheetDimId));
    host->drag(ui::byId(kBottomSheetPanelId), {{0, 300}});
    host->advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"completion", "onDismiss"}));
}

TEST_F(BottomSheetViewTest, EnvironmentConfigurationWinsOverTheExplicitOne) {
    const BottomSheetConfiguration explicitConfiguration(
        {.dismissRatio = 0.5, .maxOverDrag = 5, .indicator = [] { return ui::Text("explicit"); }});
    // The ratio, pull limit and indicator differ from the explicit ones, so the checks below tell
    // which source was used: a limit of 60 gives 100 - 60 = 40, where one of 5 would give 95.
    const BottomSheetConfiguration environment({.dismissRatio = 0.1,
                                                .maxOverDrag = 60,
                                                .background = [] { return ui::ColorView(ui::colors::green); },
                                                .dim = [] { return ui::ColorView(ui::colors::red); },
                                                .indicator = [] { return ui::Text("environment"); }});
    {
        SCOPED_TRACE("both: the environment's");
        log.clear();
        auto host = shown(app::bottomSheetConfiguration(sheet(explicitConfiguration), environment));
        EXPECT_TRUE(host->exists(ui::byText("environment")));
        EXPECT_FALSE(host->exists(ui::byText("explicit")));
        EXPECT_EQ(host->find(ui::byId(kBottomSheetDimId)).args<ui::ColorArgs>().color, ui::colors::red);
        EXPECT_EQ(
            host->find(ui::byId(kBottomSheetPanelId)).modifier<ui::Background>()->content->args<ui::ColorArgs>().color,
            ui::colors::green);
        auto drag = host->beginDrag(ui::byId(kBottomSheetPanelId));
        drag.moveTo({0, -100});
        EXPECT_EQ(offset(*host), 40);
        // 300 * 0.1 = 30, so 31 leaves; under the explicit ratio of 0.5 the threshold would be 150
        // and the sheet would stay.
        drag.moveTo({0, 31});  // threshold 30
        drag.end();
        host->advance(0.15);
        EXPECT_EQ(log.size(), 1u);
    }
    {
        SCOPED_TRACE("explicit only");
        log.clear();
        auto host = shown(sheet(explicitConfiguration));
        EXPECT_TRUE(host->exists(ui::byText("explicit")));
        host->drag(ui::byId(kBottomSheetPanelId), {{0, 150}});  // threshold 150
        host->advance(0.15);
        EXPECT_TRUE(log.empty());
    }
    {
        SCOPED_TRACE("neither: the default");
        auto host = shown(sheet());
        EXPECT_EQ(ui::dump(host->find(ui::byId(kBottomSheetPanelId)).children()[0]),
                  ui::dump(BottomSheetConfiguration::defaultConfiguration().indicator));
    }
}

TEST_F(BottomSheetViewTest, ContentBuilderRunsOnceAtConstruction) {
    int built = 0;
    BottomSheetView view({.content = [&] {
        ++built;
        return ui::Text("menu");
    }});
    ui::HeadlessHost host(p, view);
    host.reportSize(ui::byId(kBottomSheetPanelId), {390, 300});
    // The size report may rebuild the view's body; the count stays at 1 because the content made
    // at construction is used again.
    EXPECT_EQ(built, 1);
}

TEST_F(BottomSheetViewTest, DismissBeforeBuildingAndBeforeShowingIsSafe) {
    sheet().dismiss([this] { log.push_back("completion"); });  // never built into a tree: nothing
    p.advance(1);
    EXPECT_TRUE(log.empty());

    ui::Runtime runtime(sheet(), {{390, 844}, {}});
    const auto& view = *std::dynamic_pointer_cast<const BottomSheetView>(runtime.tree().args<ui::ViewArgs>().view);
    view.dismiss();  // before the appear block has shown it
    // The deferred appear block runs here and has to notice the earlier request; were it to show
    // the sheet regardless, the dim opacity would become 1.
    p.runUntilIdle();
    bool dimShown = false;
    ui::forEachNode(runtime.tree(), [&](const ui::Node& n, const auto&) {
        if (n.accessibilityId() == kBottomSheetDimId) dimShown = n.modifier<ui::Opacity>()->value == 1;
        return true;
    });
    EXPECT_FALSE(dimShown) << "a sheet asked to leave does not come up";
    p.advance(0.15);
    // The departure is still reported, so a host waiting for onDismiss can take the sheet down
    // even though it never came up.
    EXPECT_EQ(log, std::vector<std::string>{"onDismiss"});
}

}  // namespace
