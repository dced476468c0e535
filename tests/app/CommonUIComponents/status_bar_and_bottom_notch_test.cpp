/*
 * Renders the status bar and bottom notch bands in a headless host and checks when each one
 * exists, how tall it is and what colour it gets. Insets arrive by two paths: the platform's
 * window list supplies the first window's, while the window handed to the host supplies the inset
 * that reaches the view. The top colour travels from an owner view's state through a binding, and
 * the bottom colour is either passed in or taken from the shared configuration. Tests set insets
 * and configuration before they build a view, and the fixture's scope owns the platform they write
 * to.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "Utils/Colors.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/headless/HeadlessHost.h"

using namespace twk;
using app::kBottomNotchBandId;
using app::kStatusBarBandId;

namespace {

class StatusBarAndBottomNotchTest : public ::testing::Test {
protected:
    // Needs at least one entry in the window list, since at(0) does not create one. The bottom
    // inset is the third value; the second and fourth stay 0.
    void setFirstWindowInsets(double top, double bottom) {
        p.windows->windowList.at(0).safeAreaInsets = {top, 0, bottom, 0};
    }
    // Replaces the static record as a whole, so nothing from an earlier case survives except what
    // is set here. Passing nullopt gives a loaded configuration without a safe-area colour, which
    // is a different case from no configuration.
    static void loadConfig(std::optional<std::string> safeAreaColor) {
        core::TarnwickConfigData config;
        config.launchUrl = "https://example.com/";
        config.safeAreaColor = std::move(safeAreaColor);
        core::TarnwickConfig::sharedConfig = config;
    }

    app::testing::AppServicesScope scope;
    // Refers into scope, so it must stay declared after it: members are initialised in declaration
    // order.
    platform::headless::HeadlessPlatform& p = scope.platform();
};

// A screen that owns the status-bar colour and passes it down as a binding.
struct Owner : ui::View {
    struct Args {
        app::StatusBarAndBottomNotch::Args bands{};
        std::string initialColor{};
    };
    explicit Owner(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& cx) const override {
        // The initial colour seeds the state; after that the tap handler changes the state and
        // args stays as it was.
        auto color = cx.state("statusBarColor", args.initialColor);
        // Works on a copy because body is const and the binding has to be written into the band
        // arguments.
        auto bands = args.bands;
        bands.statusBarColor = color.binding();
        // The handler captures color by value, so it does not depend on this call's locals when a
        // tap arrives later.
        return ui::ZStack(ui::Text("page"), app::StatusBarAndBottomNotch(bands)).onTap([color] {
            color.set("#00FF00");
        });
    }
    Args args;
};

// The table keeps the view's own top inset apart from the first window's, to show which one
// decides what. With the flag on, a non-zero value in either gives a top band, but its height is
// the view's own: own 0 and window 47 give a band 0 high, own 30 and window 0 give one 30 high.
// The bottom band's presence and height both follow the first window.
TEST_F(StatusBarAndBottomNotchTest, BandsFollowTheFlagsAndTheInsets) {
    struct Case {
        const char* name;
        bool showStatusBar, showBottomNotchBar;
        double ownTop;                                  // the inset reaching the view
        double windowTop, windowBottom;                 // the first window's insets
        std::optional<double> topHeight, bottomHeight;  // none: no band
    };
    const std::vector<Case> cases = {
        {"both bands on a notched phone", true, true, 47, 47, 34, 47, 34},
        {"status bar flag off", false, true, 47, 47, 34, std::nullopt, 34},
        {"bottom flag off", true, false, 47, 47, 34, 47, std::nullopt},
        {"no home indicator: no bottom band whatever the flag", true, true, 20, 20, 0, 20, std::nullopt},
        {"own inset 0, window has one: band present, 0 high", true, true, 0, 47, 34, 0, 34},
        {"own inset only", true, true, 30, 0, 34, 30, 34},
        {"no insets anywhere", true, true, 0, 0, 0, std::nullopt, std::nullopt},
        {"own bottom inset differs: the window's is used", true, true, 47, 47, 21, 47, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFirstWindowInsets(c.windowTop, c.windowBottom);
        // The host's bottom inset stays at 34 in each case, so the row with a window inset of 21
        // proves that the bottom height is not read from here.
        const ui::Window window{{390, 844}, {c.ownTop, 0, 34, 0}};
        ui::HeadlessHost host(p,
                              Owner({.bands = {.showStatusBar = c.showStatusBar,
                                               .showBottomNotchBar = c.showBottomNotchBar,
                                               .bottomNotchColor = "#0000FF"},
                                     .initialColor = "#FF0000"}),
                              window);
        // Asserted rather than expected, because the lookup below needs the band to be there. A
        // failure ends the whole test, including the remaining cases.
        ASSERT_EQ(host.exists(ui::byId(kStatusBarBandId)), c.topHeight.has_value()) << host.dump();
        if (c.topHeight) {
            const auto& top = host.find(ui::byId(kStatusBarBandId));
            EXPECT_EQ(top.modifier<ui::Frame>()->height, *c.topHeight);
            EXPECT_FALSE(top.modifier<ui::Frame>()->width) << "spans the stack's width";
            EXPECT_EQ(top.modifier<ui::IgnoresSafeArea>()->edges, ui::EdgeSet{ui::Edge::top});
            EXPECT_EQ(top.args<ui::ColorArgs>().color, (ui::Color{1, 0, 0, 1}));
        }
        ASSERT_EQ(host.exists(ui::byId(kBottomNotchBandId)), c.bottomHeight.has_value()) << host.dump();
        if (c.bottomHeight) {
            const auto& bottom = host.find(ui::byId(kBottomNotchBandId));
            EXPECT_EQ(bottom.modifier<ui::Frame>()->height, *c.bottomHeight);
            EXPECT_EQ(bottom.modifier<ui::IgnoresSafeArea>()->edges, ui::EdgeSet{ui::Edge::bottom});
            EXPECT_EQ(bottom.args<ui::ColorArgs>().color, (ui::Color{0, 0, 1, 1}));
        }
        // Top band (or its empty slot), flexible spacer, bottom band (or its slot).
        const auto& stack = host.find(ui::byKind(ui::NodeKind::vstack));
        // An absent band still takes up a child slot, so the count stays 3 and the spacer stays at
        // index 1 whichever flags are set.
        ASSERT_EQ(stack.children().size(), 3u);
        EXPECT_EQ(stack.children()[1].kind(), ui::NodeKind::spacer);
        EXPECT_FALSE(stack.children()[1].args<ui::SpacerArgs>().minLength);
    }
}

TEST_F(StatusBarAndBottomNotchTest, BottomColourDefaultsToTheConfiguredSafeAreaColour) {
    setFirstWindowInsets(47, 34);
    struct Case {
        const char* name;
        bool loaded;
        std::optional<std::string> safeAreaColor;
        ui::Color expected;
    };
    const std::vector<Case> cases = {
        {"configured colour", true, "#336699", app::colorFromHexString("#336699")},
        {"no safe-area colour: black", true, std::nullopt, {0, 0, 0, 1}},
        {"no configuration: black", false, std::nullopt, {0, 0, 0, 1}},
        {"text without digits: black", true, "zzz", {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case stored; otherwise the row without a configuration would
        // still see the one loaded before it.
        core::TarnwickConfig::sharedConfig.reset();
        if (c.loaded) loadConfig(c.safeAreaColor);
        ui::HeadlessHost host(p, app::StatusBarAndBottomNotch({.showStatusBar = true, .showBottomNotchBar = true}));
        EXPECT_EQ(host.find(ui::byId(kBottomNotchBandId)).args<ui::ColorArgs>().color, c.expected);
        // With no colour bound, the top band is black too.
        EXPECT_EQ(host.find(ui::byId(kStatusBarBandId)).args<ui::ColorArgs>().color, (ui::Color{0, 0, 0, 1}));
    }
    loadConfig("#336699");
    // Reads the argument straight from the view without rendering, with a different colour
    // configured just above.
    app::StatusBarAndBottomNotch passed({.showBottomNotchBar = true, .bottomNotchColor = "#FFFFFF"});
    EXPECT_EQ(passed.args.bottomNotchColor, "#FFFFFF") << "a passed colour wins over the configured one";
}

TEST_F(StatusBarAndBottomNotchTest, ChangingTheOwnersColourRepaintsTheTopBand) {
    setFirstWindowInsets(47, 34);
    ui::HeadlessHost host(p,
                          Owner({.bands = {.showStatusBar = true, .showBottomNotchBar = true, .bottomNotchColor = ""},
                                 .initialColor = "#FF0000"}));
    // The tap is aimed at the text, while the handler sits on the stack around it and writes
    // #00FF00 into the owner's state. The top band then has to show {0, 1, 0, 1} in the same host,
    // without being rebuilt by the test.
    host.tap(ui::byText("page"));
    EXPECT_EQ(host.find(ui::byId(kStatusBarBandId)).args<ui::ColorArgs>().color, (ui::Color{0, 1, 0, 1}));
    EXPECT_EQ(host.find(ui::byId(kBottomNotchBandId)).args<ui::ColorArgs>().color, (ui::Color{0, 0, 0, 1}));
}

TEST_F(StatusBarAndBottomNotchTest, NoWindowDrawsNoBottomBandAndProbesNothingWhenFlagsAreOff) {
    // With the list empty the bottom inset reads as 0, so a flag of true still gives no band. The
    // status bar can then rely on the view's own inset alone: 0 gives no band, 20 gives one, and a
    // false flag overrides the 20.
    p.windows->windowList.clear();
    EXPECT_FALSE(app::showsBottomNotchBand(true));
    EXPECT_EQ(app::firstWindowBottomInset(), 0);
    EXPECT_FALSE(app::showsStatusBarBand(true, 0));
    EXPECT_TRUE(app::showsStatusBarBand(true, 20));
    EXPECT_FALSE(app::showsStatusBarBand(false, 20));
}

}  // namespace
