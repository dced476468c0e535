/*
 * Runs the biometric authenticator against the fixture's local authentication and checks how
 * platform answers, type numbers and prompt texts are translated for the app. An availability
 * check calls back before it returns. A prompt stays open until the test answers it, and its
 * callback runs only once the main queue does, so the order is always to set up the platform, call
 * evaluate, answer, then run until idle.
 */
#include <gtest/gtest.h>

#include "app/support/AppFixture.h"
#include "modules/TarnwickBiometric/BiometricIDAuth.h"

using namespace twk::app;
using twk::app::testing::AppFixture;
using twk::platform::PlatformError;
namespace C = twk::platform::LAErrorCode;

namespace {

constexpr const char* kDomain = twk::platform::kLAErrorDomain;

TEST(BiometricError, EveryCaseHasItsDescriptionAndItsOwnNameAsReplyName) {
    struct Case {
        BiometricError error;
        const char* description;
        const char* key;
    };
    const Case cases[] = {
        {BiometricError::authenticationFailed, "There was a problem verifying your identity.", "authenticationFailed"},
        {BiometricError::userCancel, "You pressed cancel.", "userCancel"},
        {BiometricError::userFallback, "You pressed password.", "userFallback"},
        {BiometricError::biometryNotAvailable, "Face ID/Touch ID is not available.", "biometryNotAvailable"},
        {BiometricError::biometryNotEnrolled, "Face ID/Touch ID is not set up.", "biometryNotEnrolled"},
        {BiometricError::biometryLockout, "Face ID/Touch ID is locked.", "biometryLockout"},
        {BiometricError::unknown, "Face ID/Touch ID may not be configured", "unknown"},
    };
    // Asserted before the loop because both arrays are read by the same index. It also makes an
    // error case added to the list fail here until it has a row with its texts.
    ASSERT_EQ(std::size(cases), kAllBiometricErrors.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(kAllBiometricErrors[i], cases[i].error) << "case order, position " << i;
        EXPECT_EQ(errorDescription(cases[i].error), cases[i].description);
        EXPECT_EQ(twkKey(cases[i].error), cases[i].key);
    }
}

// Each platform answer through both roads: the availability check (answered at
// once) and the prompt (answered on the main queue).
TEST(BiometricIDAuth, PlatformErrorsMapByDomainAndCodeInBothTheCheckAndThePrompt) {
    struct Case {
        PlatformError error;
        BiometricError expected;
    };
    // System cancel, a missing passcode and the code -9 have no case of their own and fall to
    // unknown. The last row carries a known code under a foreign domain and is unknown too, so a
    // code counts only together with its domain.
    const Case cases[] = {
        {{kDomain, C::authenticationFailed}, BiometricError::authenticationFailed},
        {{kDomain, C::userCancel}, BiometricError::userCancel},
        {{kDomain, C::userFallback}, BiometricError::userFallback},
        {{kDomain, C::systemCancel}, BiometricError::unknown},
        {{kDomain, C::passcodeNotSet}, BiometricError::unknown},
        {{kDomain, C::biometryNotAvailable}, BiometricError::biometryNotAvailable},
        {{kDomain, C::biometryNotEnrolled}, BiometricError::biometryNotEnrolled},
        {{kDomain, C::biometryLockout}, BiometricError::biometryLockout},
        {{kDomain, -9}, BiometricError::unknown},
        {{"NSOSStatusErrorDomain", C::userCancel}, BiometricError::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.domain + " " + std::to_string(c.error.code));
        AppFixture f;
        f.platform.localAuthentication->setBiometryType(twk::platform::kLABiometryTouchID);
        f.platform.localAuthentication->setAvailable(false, c.error);
        // The expectations inside the callback would pass unnoticed if it never ran, hence the
        // count. The check also reports the kind of biometry when it fails.
        int calls = 0;
        BiometricIDAuth::make()->canEvaluate([&](bool ok, BiometricType type, std::optional<BiometricError> error) {
            ++calls;
            EXPECT_FALSE(ok);
            EXPECT_EQ(type, BiometricType::touchID);
            EXPECT_EQ(error, c.expected);
        });
        EXPECT_EQ(calls, 1) << "the check answers before it returns";

        f.platform.localAuthentication->setAvailable(true);
        auto auth = BiometricIDAuth::make();
        // The outer optional tells whether the callback has run, the inner one which error it
        // carried. A single optional could not tell a missing answer from an answer without an
        // error.
        std::optional<std::optional<BiometricError>> answer;
        auth->evaluate([&](bool ok, std::optional<BiometricError> error) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(f.platform.queue->isMainThread());
            answer = error;
        });
        auth.reset();  // the prompt keeps its authenticator alive
        ASSERT_TRUE(f.platform.localAuthentication->answer(false, c.error));
        EXPECT_FALSE(answer) << "the answer waits for the main queue";
        f.platform.runUntilIdle();
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, c.expected);
    }
}

TEST(BiometricIDAuth, AnswersWithoutAnErrorCarryNone) {
    AppFixture f;
    f.platform.localAuthentication->setAvailable(false, std::nullopt);
    // A refusal without a platform error stays without one; it is not turned into unknown.
    BiometricIDAuth::make()->canEvaluate([](bool ok, BiometricType, std::optional<BiometricError> error) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, std::nullopt);
    });
    f.platform.localAuthentication->setAvailable(true);
    std::vector<std::pair<bool, std::optional<BiometricError>>> answers;
    // Both prompts are open before the first answer is given. Each answer settles one of them, and
    // the results reach the callbacks in the order of the answers.
    for (int ask = 0; ask < 2; ++ask)
        BiometricIDAuth::make()->evaluate(
            [&](bool ok, std::optional<BiometricError> e) { answers.emplace_back(ok, e); });
    f.platform.localAuthentication->answer(true);
    f.platform.localAuthentication->answer(false);
    f.platform.runUntilIdle();
    EXPECT_EQ(answers, (decltype(answers){{true, std::nullopt}, {false, std::nullopt}}));
}

TEST(BiometricIDAuth, BiometryTypesMapAndAPassedCheckReportsTheKind) {
    const std::pair<int, BiometricType> cases[] = {
        {0, BiometricType::none}, {1, BiometricType::touchID}, {2, BiometricType::faceID}, {4, BiometricType::unknown}};
    for (const auto& [platformType, expected] : cases) {
        AppFixture f;
        f.platform.localAuthentication->setBiometryType(platformType);
        BiometricIDAuth::make()->canEvaluate([&](bool ok, BiometricType type, std::optional<BiometricError> error) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(type, expected) << platformType;
            EXPECT_EQ(error, std::nullopt);
        });
    }
}

TEST(BiometricIDAuth, PromptTextsTakeTheirDefaultsOnlyWhenEmptyOrAbsent) {
    struct Case {
        BiometricIDAuth::Args args;
        const char* reason;
        const char* fallback;
    };
    // Leaving the arguments out and setting them to nullopt lead to the same default texts. Blanks
    // do not count as empty: three spaces reach the prompt as three spaces, untrimmed.
    const Case cases[] = {
        {{}, "Verify your Identity", "Enter App Password"},
        {{.localizedReason = std::nullopt, .localizedFallbackTitle = std::nullopt},
         "Verify your Identity",
         "Enter App Password"},
        {{.localizedReason = "   ", .localizedFallbackTitle = " "}, "   ", " "},
        {{.localizedReason = "Unlock notes", .localizedFallbackTitle = "Unlock notes"}, "Unlock notes", "Unlock notes"},
    };
    for (const auto& c : cases) {
        AppFixture f;
        auto auth = BiometricIDAuth::make(c.args);
        EXPECT_EQ(auth->policy(), 2);
        EXPECT_EQ(auth->localizedReason(), c.reason);
        EXPECT_EQ(auth->context()->localizedFallbackTitle(), c.fallback);
        EXPECT_EQ(auth->context()->localizedCancelTitle(), "Cancel");
        // A null callback is accepted, and the prompt is still shown. Its recorded texts are
        // compared as well, so the values seen on the authenticator are proved to be those the
        // user gets.
        auth->evaluate(nullptr);
        const auto prompts = f.platform.localAuthentication->prompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].reason, c.reason);
        EXPECT_EQ(prompts[0].fallbackTitle, c.fallback);
        EXPECT_EQ(prompts[0].cancelTitle, "Cancel");
    }
}

}  // namespace
