/*
 * Checks which screen edges the app draws under and whether the first window has a top or bottom
 * inset. Edge choice depends on the shared configuration, which each row resets and fills before
 * calling getIgnoredEdges. The inset probes depend on the headless platform's window list, which
 * each row replaces. The last test takes the window port away altogether and expects false from
 * both probes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Utils/SafeAreaEdges.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace twk;
using platform::Edge;
using platform::EdgeSet;

namespace {

// Members are initialised in the order they are declared, so scope has to stay above platform,
// which is a reference obtained from it.
class SafeAreaEdges : public ::testing::Test {
protected:
    app::testing::AppServicesScope scope;
    platform::headless::HeadlessPlatform& platform = scope.platform();
};

TEST_F(SafeAreaEdges, IgnoredEdgesFollowFullScreenAndTopSafeArea) {
    const EdgeSet all = EdgeSet::all();
    const EdgeSet belowTop{Edge::leading, Edge::trailing, Edge::bottom};
    struct Case {
        const char* name;
        bool loaded;
        std::optional<bool> enableFullScreen;
        std::optional<bool> showTopSafeArea;
        EdgeSet expected;
    };
    // The top edge is kept only when showTopSafeArea is true and enableFullScreen is not true. A
    // missing full screen value therefore acts like false, while a missing or false top safe area
    // value gives all edges.
    const std::vector<Case> cases = {
        {"no configuration", false, std::nullopt, std::nullopt, all},
        {"nothing set", true, std::nullopt, std::nullopt, all},
        {"full screen wins over the top safe area", true, true, true, all},
        {"full screen alone", true, true, std::nullopt, all},
        {"top safe area, full screen off", true, false, true, belowTop},
        {"top safe area, full screen missing", true, std::nullopt, true, belowTop},
        {"top safe area false", true, false, false, all},
        {"top safe area missing, full screen off", true, false, std::nullopt, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The configuration is shared by the whole process. Without this reset the "no
        // configuration" row could see values left by earlier code.
        core::TarnwickConfig::sharedConfig.reset();
        if (c.loaded) {
            core::TarnwickConfigData config;
            config.launchUrl = "https://example.com/";
            config.enableFullScreen = c.enableFullScreen;
            config.showTopSafeArea = c.showTopSafeArea;
            core::TarnwickConfig::sharedConfig = config;
        }
        const EdgeSet edges = app::getIgnoredEdges();
        EXPECT_EQ(edges.bits(), c.expected.bits());
        EXPECT_TRUE(edges.contains(Edge::bottom)) << "the bottom edge is always ignored";
    }
}

// Only the first window counts; no window at all answers false for both bands.
TEST_F(SafeAreaEdges, InsetProbesReadTheFirstWindow) {
    auto window = [](double top, double bottom) {
        platform::WindowInfo w;
        w.safeAreaInsets.top = top;
        w.safeAreaInsets.bottom = bottom;
        return w;
    };
    struct Case {
        const char* name;
        std::vector<platform::WindowInfo> windows;
        bool statusBar;
        bool bottomNotch;
    };
    // An inset counts as soon as it is above zero: 0.5 answers true and 0 answers false. Top and
    // bottom are judged separately, as 20/0 and 0/21 show.
    const std::vector<Case> cases = {
        {"no window", {}, false, false},
        {"no insets", {window(0, 0)}, false, false},
        {"notched phone", {window(47, 34)}, true, true},
        {"top only", {window(20, 0)}, true, false},
        {"bottom only", {window(0, 21)}, false, true},
        {"just above zero", {window(0.5, 0.5)}, true, true},
        {"second window ignored", {window(0, 0), window(47, 34)}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list changes on one platform between rows, so the probes have to read it at each
        // call and not keep an earlier answer.
        platform.windows->windowList = c.windows;
        EXPECT_EQ(app::isStatusBarSupported(), c.statusBar);
        EXPECT_EQ(app::isBottomNotchSupported(), c.bottomNotch);
    }
}

TEST_F(SafeAreaEdges, ProbesWithoutAWindowPortAnswerFalse) {
    // Before "::" the name means the namespace, not the fixture member also called platform. The
    // services are copied, so only the window port differs in the set installed below.
    auto withoutWindows = platform::services();
    withoutWindows.windows = nullptr;  // its stand-in
    platform::installServices(withoutWindows);
    EXPECT_FALSE(app::isStatusBarSupported());
    EXPECT_FALSE(app::isBottomNotchSupported());
}

}  // namespace
