/*
 * Checks when the splash screen ends, how it handles the start-up unlock, and what it looks like.
 * It ends once the display time has run out, the unlock has passed and the HTTP login is complete,
 * in whatever order these come. A small owner view stands in for the root view and holds the
 * unlock flag, while a scripted unlock answers when the test says so, and time moves only when a
 * test advances the host. A failed unlock takes another path: a reply to the page, a flush of the
 * stores, then the exit.
 */
#include "TarnwickScreens/SplashScreen.h"

#include <gtest/gtest.h>

#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "Utils/Colors.h"
#include "app/support/AppFixture.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::app::testing {
namespace {

using nlohmann::json;

// The biometric module as the splash sees it: answers when the test says.
class ScriptedUnlock final : public StartupUnlock {
public:
    bool showOnLoad() override { return asks; }
    // Keeps the completion instead of calling it, so the splash stays waiting until the test calls
    // answer().
    void start(std::optional<std::string> title, Completion completion) override {
        titles.push_back(title);
        pending = std::move(completion);
    }
    // Needs an earlier start(), since it calls the completion that start() left. The completion is
    // taken out and `pending` cleared before the call, so one request gets one answer, and a new
    // start() made from inside the call would not be overwritten.
    void answer(bool success, std::optional<std::string> error = std::nullopt) {
        auto completion = std::move(pending);
        pending = nullptr;
        completion(success, std::move(error));
    }
    bool asks = true;
    std::vector<std::optional<std::string>> titles;
    Completion pending;
};

// Whether the owner puts its splash on screen.
struct SplashVisibility : ui::ObservableObject {
    ui::Published<bool> shown{*this, false};
};

// The root view's part: owns the unlock flag and counts the ends. With a
// `visibility`, the splash value is made at every rebuild but shown only
// while `shown` holds.
struct SplashOwner : ui::View {
    struct Args {
        std::shared_ptr<StartupUnlock> unlock{};
        std::function<void()> onEnded{};
        // Must not be null: the body writes through it at each rebuild without a check. The test
        // thereby sees the unlock flag as of the last rebuild.
        std::shared_ptr<bool> unlockDone{};
        std::shared_ptr<SplashVisibility> visibility{};
    };
    explicit SplashOwner(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& cx) const override {
        auto completed = cx.state("biometricAuthCompleted", false);
        *args.unlockDone = completed.get();
        ui::Node splash = SplashScreen({.showBottomNotchBar = true,
                                        .appConfig = ui::Binding<core::TarnwickConfigData>::constant(
                                            core::TarnwickConfig::sharedConfig.value_or(core::TarnwickConfigData{})),
                                        .biometricAuthCompleted = completed.binding(),
                                        .onSplashEnded = args.onEnded,
                                        .startupUnlock = args.unlock});
        // Comes after the splash value is made, so a hidden splash exists as a value but never
        // appears. Without a visibility object the splash is shown at once.
        if (args.visibility && !cx.observe(*args.visibility).shown.get()) return ui::Empty();
        return splash;
    }
    Args args;
};

// Flushes are counted so that the exit can tell whether the stores were saved.
class CountingDefaults final : public platform::UserDefaults {
public:
    bool flush() override {
        ++flushes;
        return true;
    }
    int flushes = 0;

protected:
    void changed(const json&, std::uint64_t) override {}
};
class ProcessSeeingFlushes final : public platform::Process {
public:
    explicit ProcessSeeingFlushes(std::shared_ptr<CountingDefaults> d) : defaults(std::move(d)) {}
    // Records the call and returns, so the test goes on after the exit. The flush count is read at
    // this moment, which proves that the saving came before the exit and not just at some time.
    void exit(int code) override { exits.push_back({code, defaults->flushes}); }
    std::shared_ptr<CountingDefaults> defaults;
    std::vector<std::pair<int, int>> exits;  // (code, flushes before it)
};

class SplashTest : public ::testing::Test {
protected:
    // Two seconds keep the timer apart from the default of four.
    SplashTest() { f.config().splashTiming = 2; }
    void show() {
        host = std::make_unique<ui::HeadlessHost>(
            f.platform, SplashOwner({.unlock = unlock, .onEnded = [this] { ++ends; }, .unlockDone = unlockDone}));
        host->settle();
    }

    AppFixture f;
    std::shared_ptr<ScriptedUnlock> unlock = std::make_shared<ScriptedUnlock>();
    std::shared_ptr<bool> unlockDone = std::make_shared<bool>(false);
    std::unique_ptr<ui::HeadlessHost> host;
    int ends = 0;
};

TEST_F(SplashTest, EndsOnceAtTheChangeOfWhicheverSignalComesTrueLast) {
    // The events run one after another, with a settle after each. {"timer", "login", "unlock"}
    // with the login pending gives 2, because the unlock at index 2 is the last signal to come
    // true.
    struct Case {
        bool loginAtStart;
        std::vector<std::string> events;  // "timer", "unlock", "login", "logout"
        int endsAfter;                    // index of the event after which the splash ended; -1: never
    };
    // With the login done from the start, "timer" and "unlock" end the splash at index 1, and a
    // later logout and login bring no second end. Where the login never comes true, as in
    // {"timer", "unlock"}, the splash does not end at all.
    const Case cases[] = {
        {false, {"timer", "unlock", "login"}, 2},
        {false, {"timer", "login", "unlock"}, 2},
        {false, {"unlock", "timer", "login"}, 2},
        {false, {"unlock", "login", "timer"}, 2},
        {false, {"login", "timer", "unlock"}, 2},
        {false, {"login", "unlock", "timer"}, 2},
        {true, {"timer", "unlock"}, 1},
        {true, {"unlock", "timer"}, 1},
        // A login asked for and given before the others: the later of those ends it.
        {true, {"logout", "login", "unlock", "timer"}, 3},
        // A login asked for after the others came true: the splash waits for it.
        {true, {"timer", "unlock", "logout", "login"}, 1},
        {false, {"timer", "unlock", "login", "logout", "login"}, 2},
        // A write of the same value is no change.
        {false, {"timer", "logout", "unlock"}, -1},
        {false, {"timer", "unlock"}, -1},
    };
    for (const auto& c : cases) {
        std::string name = std::string(c.loginAtStart ? "login done" : "login pending") + ":";
        for (const auto& e : c.events) name += " " + e;
        AppFixture fresh;
        fresh.config().splashTiming = 2;
        auto scripted = std::make_shared<ScriptedUnlock>();
        int count = 0;
        auto done = std::make_shared<bool>(false);
        // The login state is shared, so it is set before the host is built: the splash has to take
        // it as its starting value and not as a change.
        core::TarnwickCore::setHttpAuthenticationComplete(c.loginAtStart);
        ui::HeadlessHost h(fresh.platform,
                           SplashOwner({.unlock = scripted, .onEnded = [&] { ++count; }, .unlockDone = done}));
        h.settle();
        // The splash must have asked for the unlock by now, or a later answer() would have no
        // completion to call.
        ASSERT_TRUE(scripted->pending) << name;
        int endedAfter = -1;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const auto& e = c.events[i];
            // Exactly the configured time, and the only step that moves the clock, so the timer
            // cannot run out during another event.
            if (e == "timer") h.advance(2);
            else if (e == "unlock") scripted->answer(true);
            else if (e == "login") core::TarnwickCore::setHttpAuthenticationComplete(true);
            else if (e == "logout") core::TarnwickCore::setHttpAuthenticationComplete(false);
            h.settle();
            // Keeps the first event after which an end was seen; the check on `count` below
            // catches a second end.
            if (count > 0 && endedAfter < 0) endedAfter = static_cast<int>(i);
        }
        EXPECT_EQ(endedAfter, c.endsAfter) << name;
        EXPECT_LE(count, 1) << name;
    }
}

TEST_F(SplashTest, TheTimerRunsTheConfiguredWholeSeconds) {
    // Pairs of configured and expected seconds: a missing value means 4, and a negative one is
    // treated as 0.
    const std::pair<std::optional<std::int64_t>, double> cases[] = {{std::nullopt, 4}, {2, 2}, {0, 0}, {-5, 0}};
    for (const auto& [timing, seconds] : cases) {
        AppFixture fresh;
        fresh.config().splashTiming = timing;
        auto scripted = std::make_shared<ScriptedUnlock>();
        // Without a start-up unlock the flag comes true at once, so that only the timer decides
        // when the splash ends.
        scripted->asks = false;
        int count = 0;
        ui::HeadlessHost h(
            fresh.platform,
            SplashOwner({.unlock = scripted, .onEnded = [&] { ++count; }, .unlockDone = std::make_shared<bool>()}));
        if (seconds > 0) {
            // Stops a hundredth of a second short, so that the next step crosses the limit. This
            // is left out for 0, where there is no time before the end.
            h.advance(seconds - 0.01);
            EXPECT_EQ(count, 0) << seconds;
        }
        h.advance(0.01);
        EXPECT_EQ(count, 1) << seconds;
    }
}

TEST_F(SplashTest, TheDisplayTimeCountsFromTheSplashsAppearanceNotFromItsMaking) {
    unlock->asks = false;
    core::TarnwickCore::setHttpAuthenticationComplete(true);
    auto visibility = std::make_shared<SplashVisibility>();
    ui::HeadlessHost h(
        f.platform,
        SplashOwner(
            {.unlock = unlock, .onEnded = [this] { ++ends; }, .unlockDone = unlockDone, .visibility = visibility}));
    h.settle();
    // Longer than the configured 2 seconds, so a timer started at the making would already have
    // run out.
    h.advance(3);  // made, not shown: no time counts
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(h.exists(ui::byId(kSplashContentId)));

    visibility->shown = true;
    h.settle();
    ASSERT_TRUE(h.exists(ui::byId(kSplashContentId)));
    h.advance(1.99);
    EXPECT_EQ(ends, 0) << "the configured 2 s count from the appearance";
    h.advance(0.01);
    EXPECT_EQ(ends, 1);
}

TEST_F(SplashTest, WithoutTheStartupUnlockTheFlagIsSetAtOnce) {
    unlock->asks = false;
    show();
    EXPECT_TRUE(*unlockDone);
    // start() notes the title on each call, so an empty list shows that the user was never asked.
    EXPECT_TRUE(unlock->titles.empty());
    EXPECT_TRUE(f.platform.console->contains("Biometric auth not enabled"));
}

TEST_F(SplashTest, UnlockAnswersThatLetTheAppGoOn) {
    // Success wins even if an error text comes with it. A failure passes only when the device has
    // no biometry or none is enrolled, since the user could not have unlocked in that case.
    const std::pair<bool, std::optional<std::string>> cases[] = {
        {true, std::nullopt}, {true, "userCancel"}, {false, "biometryNotAvailable"}, {false, "biometryNotEnrolled"}};
    for (const auto& [success, error] : cases) {
        AppFixture fresh;
        auto scripted = std::make_shared<ScriptedUnlock>();
        auto done = std::make_shared<bool>(false);
        ui::HeadlessHost h(fresh.platform, SplashOwner({.unlock = scripted, .unlockDone = done}));
        h.settle();
        // Exactly one request, made without a title.
        ASSERT_EQ(scripted->titles, std::vector<std::optional<std::string>>{std::nullopt});
        scripted->answer(success, error);
        h.advance(1);
        EXPECT_TRUE(*done) << error.value_or("success");
        EXPECT_TRUE(fresh.replies().empty());
        EXPECT_FALSE(fresh.platform.process->exitCode);
        // Passing the unlock is silent here, unlike the start with the unlock switched off, which
        // writes a line to the console.
        EXPECT_TRUE(fresh.platform.console->lines().empty())
            << ::testing::PrintToString(fresh.platform.console->lines());
    }
}

TEST_F(SplashTest, AFailedUnlockRepliesToThePageThenSavesTheStoresAndEndsTheApp) {
    // The user's own cancel and a failure without an error text end the app too; the latter is
    // reported as null to the page and as "no error" on the console.
    const std::pair<bool, std::optional<std::string>> cases[] = {
        {false, "authenticationFailed"}, {false, "userCancel"}, {false, "userFallback"},
        {false, "biometryLockout"},      {false, "unknown"},    {false, std::nullopt}};
    for (const auto& [success, error] : cases) {
        const std::string name = error.value_or("no error");
        AppFixture fresh;
        auto defaults = std::make_shared<CountingDefaults>();
        auto process = std::make_shared<ProcessSeeingFlushes>(defaults);
        // Replaced after the fixture is made and before the splash is built, so that the splash
        // works with these two and not with the fixture's own.
        platform::services().userDefaults = defaults;
        platform::services().process = process;
        auto scripted = std::make_shared<ScriptedUnlock>();
        auto done = std::make_shared<bool>(false);
        int count = 0;
        ui::HeadlessHost h(fresh.platform,
                           SplashOwner({.unlock = scripted, .onEnded = [&] { ++count; }, .unlockDone = done}));
        h.settle();
        scripted->answer(success, error);
        // The reply is there before any time has passed, while the exit waits, which leaves the
        // page time to receive it.
        EXPECT_EQ(fresh.replies(), (std::vector<json>{{{"isSuccess", false},
                                                       {"type", "showBiometric"},
                                                       {"error", error ? json(*error) : json(nullptr)}}}))
            << name;
        // Why the app ends, said once: no window says it.
        EXPECT_EQ(fresh.platform.console->lines(),
                  std::vector<std::string>{"Start-up unlock not passed (" + name + "), so the app ends"});
        h.advance(kSplashExitDelay - 0.01);
        EXPECT_TRUE(process->exits.empty()) << name;
        h.advance(0.01);
        // One exit with code 0, and one flush already done when it came.
        EXPECT_EQ(process->exits, (std::vector<std::pair<int, int>>{{0, 1}})) << name;
        h.advance(5);  // the timer ran out, but the unlock never came true
        EXPECT_FALSE(*done) << name;
        EXPECT_EQ(count, 0) << name;
    }
}

TEST_F(SplashTest, LooksColoursAndBands) {
    struct Case {
        const char* name;
        std::optional<bool> animation, image;
        const char* expectedBackground;
        const char* expectedBand;
        bool bands;
        SplashLook look;
    };
    // The animation needs both flags here, the image flag alone gives the framed image, and
    // neither gives the full-screen one. The bands take the background colour of the first two
    // looks; the third draws no bands and its default band colour is the status bar's.
    const Case cases[] = {
        {"both flags", true, true, "#112233", "#112233", true, SplashLook::animation},
        {"image only", false, true, "#445566", "#445566", true, SplashLook::framedImage},
        {"neither", std::nullopt, std::nullopt, "#445566", "#778899", false, SplashLook::fullScreenImage},
    };
    for (const auto& c : cases) {
        AppFixture fresh;
        fresh.config().splashWithAnimation = c.animation;
        fresh.config().showSplashImage = c.image;
        // Three different colours, so that a colour taken from the wrong setting shows up in the
        // checks.
        fresh.config().animationBGColor = "#112233";
        fresh.config().splashBackgroundColor = "#445566";
        fresh.config().statusBarColor = "#778899";
        fresh.config().splashFullScreen = true;
        // With real insets, the missing bands of the full-screen look cannot be put down to a
        // window without any.
        fresh.platform.windows->windowList.at(0).safeAreaInsets = {47, 0, 34, 0};
        auto scripted = std::make_shared<ScriptedUnlock>();
        scripted->asks = false;
        EXPECT_EQ(splashLook(core::TarnwickConfig::sharedConfig), c.look) << c.name;
        EXPECT_EQ(defaultSplashStatusBarColor(), c.expectedBand) << c.name;
        ui::HeadlessHost h(fresh.platform, SplashOwner({.unlock = scripted, .unlockDone = std::make_shared<bool>()}));
        h.settle();
        const auto& background = h.find(ui::byId(kSplashBackgroundId));
        EXPECT_EQ(background.args<ui::ColorArgs>().color, colorFromHexString(c.expectedBackground)) << c.name;
        EXPECT_EQ(h.exists(ui::byId(kStatusBarBandId)), c.bands) << c.name << h.dump();
        EXPECT_EQ(h.exists(ui::byId(kBottomNotchBandId)), c.bands) << c.name;
        if (c.look == SplashLook::animation) {
            const auto& animation = h.find(ui::byId(kSplashAnimationId));
            EXPECT_EQ(animation.args<ui::VectorAnimationArgs>().name, "splash_animation");
            EXPECT_TRUE(animation.args<ui::VectorAnimationArgs>().loop);
            EXPECT_TRUE(animation.args<ui::VectorAnimationArgs>().playing);
        } else {
            const auto& image = h.find(ui::byId(kSplashImageId));
            EXPECT_EQ(image.args<ui::ImageArgs>().name, "splashimg");
            EXPECT_EQ(image.args<ui::ImageArgs>().contentMode, ui::ContentMode::fill);
            const auto* frame = image.modifier<ui::Frame>();
            // The framed image has a fixed size of 200 by 400, while the full-screen one has no
            // frame and reaches under the insets on all edges.
            if (c.look == SplashLook::framedImage) {
                ASSERT_TRUE(frame);
                EXPECT_EQ(frame->width, 200);
                EXPECT_EQ(frame->height, 400);
            } else {
                EXPECT_FALSE(frame);
                EXPECT_EQ(image.modifier<ui::IgnoresSafeArea>()->edges, ui::allEdges);
            }
        }
    }
}

}  // namespace
}  // namespace twk::app::testing
