// How the GTK host finds, checks and times vector animations, without a display.
#include <gtest/gtest.h>
#include <rlottie.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "desktop/DesktopTestSupport.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/gtk/HostVectorAnimation.h"

namespace twk::platform::desktop::host {
namespace {

namespace fs = std::filesystem;
// The path hangs off TWK_SOURCE_DIR, a macro the build supplies, so the fixtures are read straight
// from the source tree and need no copy beside the test program.
const fs::path fixtures = fs::path(TWK_SOURCE_DIR) / "tests" / "fixtures";

TEST(HostVectorAnimation, ANameIsAJsonFileInTheResourcesAndNeverAPath) {
    // An empty path stands for a refused name. A space is allowed, but a slash, a backslash or a
    // leading dot refuses the whole name, so nothing is stripped: "../x" does not turn into
    // /res/x.json.
    const std::pair<const char*, const char*> cases[] = {
        {"pageLoader", "/res/pageLoader.json"},
        {"a b", "/res/a b.json"},
        {"", ""},
        {"../x", ""},
        {"sub/x", ""},
        {"..", ""},
        {".hidden", ""},
        {"a\\b", ""},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(vectorAnimationFile("/res", name).string(), file) << name;
}

TEST(HostVectorAnimation, TheFixtureLoadsAndEveryBadFileIsOneConsoleLineAndNothingDrawn) {
    // The platform has to exist before the first load, because the lines the loader writes are
    // read back from its console.
    platform::headless::HeadlessPlatform p;
    const auto good = loadVectorAnimation(fixtures, "pageLoader");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->totalFrame(), 30u);
    EXPECT_EQ(good->frameRate(), 30);
    EXPECT_TRUE(p.console->lines().empty());

    desktop_test::TempFolder folder;
    desktop_test::writeFile(folder / "broken.json", R"({"v":"5.5.2","fr":30,"layers":[)");
    desktop_test::writeFile(folder / "notLottie.json", R"({"hello": "world"})");
    // Created empty and then stretched by resize_file to one byte over the limit, which tests the
    // boundary without writing megabytes of content.
    std::ofstream(folder / "huge.json").close();
    fs::resize_file(folder / "huge.json", kLargestAnimationFile + 1);
    const std::string dir = folder.path().string();
    struct Case {
        std::string resources, name, line;
    };
    const Case cases[] = {
        {dir, "missing", "Vector animation \"missing\" not found: " + dir + "/missing.json"},
        {dir, "broken", "Vector animation \"broken\" not loaded: " + dir + "/broken.json is not a valid animation"},
        {dir, "notLottie",
         "Vector animation \"notLottie\" not loaded: " + dir + "/notLottie.json is not a valid animation"},
        {dir, "huge", "Vector animation \"huge\" not loaded: " + dir + "/huge.json is larger than 8 MiB"},
        {dir, "../escape", "Vector animation \"../escape\" not loaded: not a resource name"},
        {"", "nowhere", "Vector animation \"nowhere\" not found: nowhere.json"},
    };
    for (const Case& c : cases) {
        // Clearing the console does not make the loader forget what it has reported, so each case
        // needs a resource and name pair of its own. A repeated pair would find no line here.
        p.console->clear();
        EXPECT_EQ(loadVectorAnimation(c.resources, c.name), nullptr) << c.name;
        EXPECT_EQ(loadVectorAnimation(c.resources, c.name), nullptr) << c.name;
        EXPECT_EQ(p.console->lines(), std::vector<std::string>{c.line}) << "once, however often it is asked";
    }
}

TEST(HostVectorAnimation, TheFrameFollowsTheClockLoopingOrStoppingAtTheEnd) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double elapsed, rate;
        std::size_t frames;
        bool loop;
        std::size_t frame;
    };
    // Time times rate is rounded down: 0.999 s at 30 fps is 29.97, so frame 29. At 2.5 s the count
    // is 75, which loops to 75 - 2 * 30 = 15 or else stays on the last frame, 29. A negative or
    // NaN time, a rate that is zero or not finite, and an animation of no frames all give frame 0.
    const Case cases[] = {
        {0, 30, 30, true, 0},    {0.5, 30, 30, true, 15},  {0.999, 30, 30, true, 29},  {1.0, 30, 30, true, 0},
        {2.5, 30, 30, true, 15}, {2.5, 30, 30, false, 29}, {1e300, 30, 30, false, 29}, {-1, 30, 30, true, 0},
        {nan, 30, 30, true, 0},  {0.5, 0, 30, true, 0},    {0.5, nan, 30, true, 0},    {0.5, inf, 30, true, 0},
        {0.5, 30, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vectorAnimationFrame(c.elapsed, c.rate, c.frames, c.loop), c.frame)
            << c.elapsed << " s at " << c.rate << " fps, " << c.frames << " frames, loop " << c.loop;
    // Only the range is checked: at 1e300 neighbouring doubles lie far more than one loop apart,
    // so no particular frame would be the right one.
    EXPECT_LT(vectorAnimationFrame(1e300, 30, 30, true), 30u) << "a frame of the animation, however long it ran";
}

TEST(HostVectorAnimation, AFrameIsDrawnAtWholePixelsWithinBounds) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Points times scale gives the pixels, 170 * 2 = 340. A small positive size still gets one
    // pixel, while zero, negative and NaN sizes get none, and a huge one stops at the limit.
    const std::tuple<double, double, int> cases[] = {
        {170, 1, 170},
        {170, 2, 340},
        {0.4, 1, 1},
        {0, 2, 0},
        {-5, 1, 0},
        {nan, 1, 0},
        {1e9, 1, kLargestAnimationPixels},
    };
    for (const auto& [points, scale, pixels] : cases)
        EXPECT_EQ(vectorAnimationPixels(points, scale), pixels) << points << " at " << scale;
}

}  // namespace
}  // namespace twk::platform::desktop::host
