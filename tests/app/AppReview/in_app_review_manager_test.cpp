/*
 * The rating request is driven on virtual time, and the tests read which scene names reached the
 * headless review prompt. Changing the scenes after the call but before the second is up shows
 * that the scene is chosen when the delay ends.
 */
#include <gtest/gtest.h>

#include "AppReview/InAppReviewManager.h"
#include "app/support/AppFixture.h"

using namespace twk::app;
using twk::app::testing::AppFixture;
using twk::platform::Scene;
using State = twk::platform::Scene::ActivationState;

TEST(ShowAppRating, AsksOneSecondLaterOnlyWhenTheConfigurationAllows) {
    // An unset option has to behave like false; only an explicit true asks.
    for (std::optional<bool> enabled : {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)}) {
        AppFixture f;
        f.config().enableInAppReview = enabled;
        InAppReviewManager().showAppRating();
        // Stopping at 0.999 and then adding 0.001 pins the delay to one second from both sides.
        f.platform.advance(0.999);
        EXPECT_TRUE(f.platform.reviewPrompt->requests.empty());
        f.platform.advance(0.001);
        EXPECT_EQ(f.platform.reviewPrompt->requests,
                  enabled == true ? std::vector<std::string>{"main"} : std::vector<std::string>{});
        EXPECT_TRUE(f.replies().empty());
    }
}

TEST(ShowAppRating, TheSceneIsTheFirstForegroundActiveOneAtThatMoment) {
    struct Case {
        const char* name;
        std::vector<Scene> scenes;
        std::vector<std::string> requests;
    };
    // In the last row "b" would qualify, yet nothing is requested: the search settles on the first
    // active scene and does not move on when that is no window scene.
    const std::vector<Case> cases = {
        {"sent to the background", {{"main", State::background, true}}, {}},
        {"no scene", {}, {}},
        {"second scene active", {{"a", State::foregroundInactive, true}, {"b", State::foregroundActive, true}}, {"b"}},
        {"first active is no window scene",
         {{"a", State::foregroundActive, false}, {"b", State::foregroundActive, true}},
         {}},
    };
    for (const Case& c : cases) {
        AppFixture f;
        f.config().enableInAppReview = true;
        InAppReviewManager().showAppRating();
        f.platform.reviewPrompt->scenes = c.scenes;  // changed within the second
        f.platform.advance(1.0);
        EXPECT_EQ(f.platform.reviewPrompt->requests, c.requests) << c.name;
    }
}

TEST(ShowAppRating, WithoutAConfigurationRecordNothingIsScheduled) {
    AppFixture f;
    // Removed after the fixture is set up. The empty queue shows that no timer was started, which
    // is stricter than seeing no request.
    twk::core::TarnwickConfig::sharedConfig.reset();
    InAppReviewManager().showAppRating();
    EXPECT_EQ(f.platform.queue->pendingCount(), 0u);
}
