/*
 * These tests pin the sheet configuration as a value: its defaults, how given arguments replace
 * them, when its view builders run, and how it travels through the environment. The shared default
 * instance is the yardstick, and views are compared through their dumps or their stored arguments.
 * Most cases need only the object itself; the environment case renders a small tree in a headless
 * host, where probe views print the value they see.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CommonUIComponents/BottomSheet/BottomSheetConfiguration.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/headless/HeadlessHost.h"

using namespace twk;
using app::BottomSheetConfiguration;

namespace {

const BottomSheetConfiguration& defaults() { return BottomSheetConfiguration::defaultConfiguration(); }

// Field by field: the numbers, and each view as its full description.
void expectSame(const BottomSheetConfiguration& a, const BottomSheetConfiguration& b) {
    EXPECT_EQ(a.dismissRatio, b.dismissRatio);
    EXPECT_EQ(a.maxOverDrag, b.maxOverDrag);
    // Comparing dumps makes a failure print both descriptions, which shows where the views differ.
    EXPECT_EQ(ui::dump(a.background), ui::dump(b.background));
    EXPECT_EQ(ui::dump(a.dim), ui::dump(b.dim));
    EXPECT_EQ(ui::dump(a.indicator), ui::dump(b.indicator));
}

TEST(BottomSheetConfiguration, DefaultHoldsTheDocumentedLookAndRules) {
    // Kept as a reference because the last check compares its address with that of a second call.
    const auto& d = defaults();
    EXPECT_EQ(d.dismissRatio, 0.3);
    EXPECT_EQ(d.maxOverDrag, 30);

    const auto& background = d.background.args<ui::ShapeArgs>();
    EXPECT_EQ(background.shape, (ui::Shape{ui::ShapeKind::roundedRectangle, 32, ui::CornerStyle::continuous}));
    EXPECT_EQ(background.fill, ui::colors::white);
    EXPECT_FALSE(d.background.modifier<ui::Frame>()) << "takes the size the sheet gives it";

    EXPECT_EQ(d.dim.kind(), ui::NodeKind::color);
    EXPECT_EQ(d.dim.args<ui::ColorArgs>().color, (ui::Color{0, 0, 0, 0.3}));

    const auto& indicator = d.indicator.args<ui::ShapeArgs>();
    EXPECT_EQ(indicator.shape, (ui::Shape{ui::ShapeKind::roundedRectangle, 2, ui::CornerStyle::continuous}));
    EXPECT_EQ(indicator.fill, ui::colors::systemGray);
    // An assertion, since the lines below index three modifiers and must not run with fewer. The
    // indices pin the order as well as the values: the 64 by 4 frame comes first, then 12 at the
    // top, then 16 at the bottom.
    ASSERT_EQ(d.indicator.modifiers().size(), 3u);
    EXPECT_EQ(std::get<ui::Frame>(d.indicator.modifiers()[0]), (ui::Frame{.width = 64, .height = 4}));
    EXPECT_EQ(std::get<ui::Padding>(d.indicator.modifiers()[1]), (ui::Padding{ui::EdgeSet{ui::Edge::top}, 12}));
    EXPECT_EQ(std::get<ui::Padding>(d.indicator.modifiers()[2]), (ui::Padding{ui::EdgeSet{ui::Edge::bottom}, 16}));

    EXPECT_EQ(&defaults(), &d) << "one shared instance";
}

TEST(BottomSheetConfiguration, ArgumentsReplaceOnlyWhatTheyGive) {
    // This trace lasts to the end of the test, so failures in the blocks below show it along with
    // their own.
    SCOPED_TRACE("all absent");
    expectSame(BottomSheetConfiguration(BottomSheetConfiguration::Args{}), defaults());
    {
        SCOPED_TRACE("the main screen's explicit 0.3 and 30");
        expectSame(BottomSheetConfiguration({.dismissRatio = 0.3, .maxOverDrag = 30}), defaults());
    }
    {
        SCOPED_TRACE("only an indicator");
        // Each argument falls back separately: a custom indicator leaves the background, the dim
        // and the ratio at their defaults.
        BottomSheetConfiguration c({.indicator = [] { return ui::Text("grab"); }});
        EXPECT_EQ(c.indicator.text(), "grab");
        EXPECT_EQ(ui::dump(c.background), ui::dump(defaults().background));
        EXPECT_EQ(ui::dump(c.dim), ui::dump(defaults().dim));
        EXPECT_EQ(c.dismissRatio, 0.3);
    }
    {
        SCOPED_TRACE("values are stored unchecked");
        // A negative ratio comes back as -1, so the constructor neither clamps nor rejects; any
        // limits have to be applied where the values are used.
        BottomSheetConfiguration c({.dismissRatio = -1, .maxOverDrag = 0});
        EXPECT_EQ(c.dismissRatio, -1);
        EXPECT_EQ(c.maxOverDrag, 0);
    }
}

TEST(BottomSheetConfiguration, BuildersRunOnceEachInOrderAtConstruction) {
    std::vector<std::string> calls;
    // Each builder logs its name when called, so `calls` records both the number and the order of
    // the calls. They capture by reference, which is fine here because the log outlives the
    // configuration.
    BottomSheetConfiguration c({.background =
                                    [&] {
                                        calls.push_back("background");
                                        return ui::ColorView(ui::colors::red);
                                    },
                                .dim =
                                    [&] {
                                        calls.push_back("dim");
                                        return ui::ColorView(ui::colors::blue);
                                    },
                                .indicator =
                                    [&] {
                                        calls.push_back("indicator");
                                        return ui::Text("grab");
                                    }});
    // Checked before any view is read, which shows that the builders run in the constructor and
    // not on first use.
    EXPECT_EQ(calls, (std::vector<std::string>{"background", "dim", "indicator"}));
    // The copies carry the views already built: after five copies and a read of each dim, the log
    // still has its three entries.
    std::vector<BottomSheetConfiguration> copies(5, c);
    for (const auto& copy : copies) EXPECT_EQ(copy.dim.args<ui::ColorArgs>().color, ui::colors::blue);
    EXPECT_EQ(calls.size(), 3u);
}

TEST(BottomSheetConfiguration, CopiesShareNothing) {
    BottomSheetConfiguration a(BottomSheetConfiguration::Args{});
    BottomSheetConfiguration b = a;
    // Changing one view and one number in the copy covers both sorts of field. The original was
    // built from empty arguments, so it must still equal the defaults.
    b.dim = ui::ColorView(ui::colors::red);
    b.dismissRatio = 0.9;
    expectSame(a, defaults());
}

TEST(BottomSheetConfiguration, DefaultIsSafeAgainstConcurrentFirstReads) {
    // The slots exist before the threads start and each thread writes only its own, so the vector
    // needs no lock. Joining all threads before the comparison makes their writes visible here.
    std::vector<const BottomSheetConfiguration*> seen(8);
    std::vector<std::thread> readers;
    // `i` is captured by value because the loop changes it while the threads run.
    for (std::size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&, i] { seen[i] = &defaults(); });
    for (auto& r : readers) r.join();
    for (const auto* s : seen) EXPECT_EQ(s, &defaults());
}

// Reports the configuration in force where it stands.
struct Probe : ui::View {
    struct Args {
        std::string label{};
    };
    explicit Probe(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& cx) const override {
        // Without a configuration above the probe the value is empty and the text says "none", so
        // the default is not filled in at this level. std::to_string prints six decimals, which is
        // why 0.1 is expected as "0.100000".
        const auto& c = cx.environment(app::bottomSheetConfigurationKey);
        return ui::Text(args.label + ":" + (c ? std::to_string(c->dismissRatio) : std::string("none")));
    }
    Args args;
};

TEST(BottomSheetConfiguration, EnvironmentValueReachesDescendantsAndTheNearestWins) {
    platform::headless::HeadlessPlatform p;
    // One probe stands outside both configurations, one inside the outer (0.1) and one inside
    // both. The last must see 0.5, and the first shows that a value does not leak to siblings.
    auto tree =
        ui::VStack(Probe({.label = "outside"}),
                   app::bottomSheetConfiguration(
                       ui::VStack(Probe({.label = "inside"}),
                                  app::bottomSheetConfiguration(ui::Group(Probe({.label = "nearer"})),
                                                                BottomSheetConfiguration({.dismissRatio = 0.5}))),
                       BottomSheetConfiguration({.dismissRatio = 0.1})));
    ui::HeadlessHost host(p, std::move(tree));
    EXPECT_TRUE(host.exists(ui::byText("outside:none"))) << host.dump();
    EXPECT_TRUE(host.exists(ui::byText("inside:0.100000"))) << host.dump();
    EXPECT_TRUE(host.exists(ui::byText("nearer:0.500000"))) << host.dump();
}

}  // namespace
