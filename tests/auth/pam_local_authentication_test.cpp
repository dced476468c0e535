// The device owner's login through the real PAM library, with pam_wrapper's
// pam_matrix module and a password file of the test's own (ctest preloads
// pam_wrapper; see tests/CMakeLists.txt).
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "AuthTestSupport.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "modules/TarnwickBiometric/TarnwickBiometric.h"
#include "platform/desktop/system/PamLocalAuthentication.h"
#include "support/HeldAnswer.h"
#include "support/PamMatrixStack.h"

namespace fs = std::filesystem;
using namespace twk;
using app::BiometricError;
using app::BiometricType;
using platform::desktop::PamLocalAuthentication;
using platform::desktop::PasswordFailure;
using platform::desktop::PasswordQuestion;

namespace {

constexpr const char* kService = "tarnwick-test";
constexpr const char* kPassword = "correct horse";
constexpr const char* kUnreachableService = "tarnwick-unreachable";

// The password entry is written for this name and the dialog is expected to show it, so both take
// it from here.
std::string userName() { return getpwuid(geteuid())->pw_name; }

// Scripts the user's side of a PAM login. useService() installs an adapter whose ask callback
// answers from typedInTurn and typed and whose tell callback records the failure notice; unlock()
// then goes through TarnwickBiometric and runs the main queue until the answer is in. Tests set
// what is typed before the call and read questions and failures after it.
class PamLocalAuthenticationTest : public ::testing::Test {
protected:
    // pam_wrapper reads the service folder once per process: one folder for all.
    static void SetUpTestSuite() {
        stack = std::make_unique<test_support::PamMatrixStack>();
        // An empty folder means there is no stack to fill; SetUp then fails the tests that were
        // not skipped.
        if (stack->folder.empty()) return;
        stack->addService(kService, TWK_PAM_WRAPPER_MODULE_DIR);
        // PAM falls back to the service called "other" when a service has no file of its own. Both
        // lines deny, so that fallback cannot let a login through.
        stack->addServiceText("other", "auth required pam_deny.so\naccount required pam_deny.so\n");
        // A stack whose password store cannot be read: its backend is unreachable.
        stack->addService(kUnreachableService, TWK_PAM_WRAPPER_MODULE_DIR, "no-passdb");
        stack->addPassword(userName(), kPassword, kService);
    }
    static void TearDownTestSuite() { stack.reset(); }
    // The skips come before the check of the folder, so a machine without pam_wrapper reports
    // skipped tests instead of failed ones.
    void SetUp() override {
        if (const char* why = twk::testing::missingPackage("TWK_PAM_WRAPPER_MISSING")) GTEST_SKIP() << why;
        const char* preload = std::getenv("LD_PRELOAD");
        if (!preload || std::string(preload).find("pam_wrapper") == std::string::npos)
            GTEST_SKIP() << "pam_wrapper is not preloaded: run this test through ctest";
        ASSERT_TRUE(stack && !stack->folder.empty());
        useService(kService);
        // The scope has put the configuration back to its launch value, so a record is placed here
        // before the next line writes through it.
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
        core::TarnwickConfig::sharedConfig->biometricAuth = core::BiometricAuth{.enable = true};
    }

    // May be called again in a test's body to replace the adapter SetUp installed. The callbacks
    // use the fixture's members, so no evaluation may outlive the fixture.
    void useService(const std::string& service) {
        auto adapter = std::make_shared<PamLocalAuthentication>(PamLocalAuthentication::Options{
            .service = service,
            .configFolders = {},
            .queue = platform.queue,
            .ask =
                [this](const PasswordQuestion& question, std::function<void(std::optional<std::string>)> answer) {
                    EXPECT_TRUE(platform.queue->isMainThread()) << "asked on the main queue";
                    // The count before this question is its index in the script. With typedInTurn
                    // = {wrong, right}, the first question has turn 0 and gets wrong, the second
                    // gets right, and a third falls back to typed. Clear questions before a new
                    // script, or the indexes go on from the old one.
                    const std::size_t turn = questions.size();
                    questions.push_back(question);
                    answer(turn < typedInTurn.size() ? typedInTurn[turn] : typed);
                },
            .tell =
                [this](const PasswordFailure& failure, std::function<void()> done) {
                    EXPECT_TRUE(platform.queue->isMainThread()) << "shown on the main queue";
                    failures.push_back(failure);
                    // While done is held back the adapter sees the notice as still open; the test
                    // closes it by calling heldDone.
                    if (holdFailure) heldDone = std::move(done);
                    else done();
                },
            .appName = "Notes App"});
        platform::services().localAuthentication = adapter;
    }

    // The start-up unlock's call, answered through PAM. The answer is held by
    // its callback: one that comes after the wait gave up lands there.
    std::tuple<bool, BiometricType, std::optional<BiometricError>> unlock(const std::optional<std::string>& title) {
        test_support::HeldAnswer<std::tuple<bool, BiometricType, std::optional<BiometricError>>> answer;
        app::TarnwickBiometric::shared().startBiometricAuth(
            title, [deliver = answer.callback(), queue = platform.queue](bool ok, BiometricType type,
                                                                         std::optional<BiometricError> error) {
                EXPECT_TRUE(queue->isMainThread());
                deliver({ok, type, error});
            });
        EXPECT_TRUE(twk::testing::runUntil(platform, [&] { return answer.has_value(); }));
        return answer.get().value_or(
            std::make_tuple(true, BiometricType::unknown, std::optional(BiometricError::unknown)));
    }

    // Shared by the whole suite, unlike the members below, which are new for each test.
    static inline std::unique_ptr<test_support::PamMatrixStack> stack;
    // Must stay above platform, which is bound to the scope's platform as the members are built in
    // order.
    app::testing::AppServicesScope scope;
    platform::headless::HeadlessPlatform& platform = scope.platform();
    // What the user types at each question in turn; `typed` after those.
    std::vector<std::optional<std::string>> typedInTurn;
    std::optional<std::string> typed;
    std::vector<PasswordQuestion> questions;
    std::vector<PasswordFailure> failures;
    bool holdFailure = false;  // the failure stays on screen until heldDone
    std::function<void()> heldDone;
};

using Unlocked = std::tuple<bool, BiometricType, std::optional<BiometricError>>;
// The type is none for a password login, whether it succeeds or fails, so these two values differ
// in the flag and the error alone.
const Unlocked kUnlocked{true, BiometricType::none, std::nullopt};
Unlocked failedWith(BiometricError error) { return {false, BiometricType::none, error}; }

TEST_F(PamLocalAuthenticationTest, TheRightPasswordUnlocksAndTheDialogCarriesTheTexts) {
    typed = kPassword;
    EXPECT_EQ(unlock("Unlock notes"), kUnlocked);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].appName, "Notes App");
    EXPECT_EQ(questions[0].reason, "Unlock notes");
    EXPECT_EQ(questions[0].user, userName()) << "the prompt names whose login password it wants";
    EXPECT_TRUE(questions[0].notes.empty());
    EXPECT_EQ(questions[0].fallbackTitle, "Unlock notes");
    EXPECT_EQ(questions[0].cancelTitle, "Cancel");
    EXPECT_FALSE(questions[0].echo);
    EXPECT_TRUE(failures.empty());

    // The second unlock has no title. A given title serves as both reason and fallback title,
    // while without one the two get different default texts.
    questions.clear();
    unlock(std::nullopt);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].reason, "Verify your Identity");
    EXPECT_EQ(questions[0].fallbackTitle, "Enter App Password");
}

// Three tries, "wrong password" before each further one; a right password
// on a later try unlocks, a cancel at any try is the user's cancel.
TEST_F(PamLocalAuthenticationTest, AWrongPasswordIsAskedAgainUpToThreeTries) {
    const std::optional<std::string> wrong = "battery staple";
    const std::optional<std::string> cancel;  // Escape, the cancel button or the window closed
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> typed;
        Unlocked answer;
        std::size_t asked;
    };
    const Case cases[] = {
        {"right at the second try", {wrong, kPassword}, kUnlocked, 2},
        {"right at the third try", {wrong, wrong, kPassword}, kUnlocked, 3},
        {"cancelled at the second try", {wrong, cancel}, failedWith(BiometricError::userCancel), 2},
        {"cancelled at once", {cancel}, failedWith(BiometricError::userCancel), 1},
    };
    // The cases share one fixture, so the recorded questions are cleared and the script is
    // replaced in each round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        typedInTurn = c.typed;
        // Served only if a question comes after the script has run out, which the count of
        // questions then shows.
        typed = "never asked";
        EXPECT_EQ(unlock(std::nullopt), c.answer);
        ASSERT_EQ(questions.size(), c.asked);
        EXPECT_TRUE(questions[0].notes.empty());
        // Starts at 1: the first question carries no note, and each later one opens with the note
        // about the wrong password.
        for (std::size_t i = 1; i < questions.size(); ++i) {
            ASSERT_FALSE(questions[i].notes.empty());
            EXPECT_EQ(questions[i].notes.front(), platform::desktop::kWrongPasswordNote);
        }
        EXPECT_TRUE(failures.empty()) << "nothing failed that the user did not end";
    }
}

// After the last wrong try the user is told why, and only once the notice is
// read does the failure reach the caller (the start-up unlock then ends the app).
TEST_F(PamLocalAuthenticationTest, TheLastWrongTryIsShownBeforeTheFailureIsReported) {
    // typedInTurn stays empty, so all three questions get this wrong password.
    typed = "battery staple";
    holdFailure = true;
    std::optional<Unlocked> answer;
    // Called directly because unlock() would wait for the very answer that the open notice holds
    // back.
    app::TarnwickBiometric::shared().startBiometricAuth(
        std::nullopt,
        [&](bool ok, BiometricType type, std::optional<BiometricError> error) { answer.emplace(ok, type, error); });
    ASSERT_TRUE(twk::testing::runUntil(platform, [&] { return !failures.empty(); }));
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_EQ(failures[0].appName, "Notes App");
    EXPECT_EQ(failures[0].message, platform::desktop::kWrongPasswordFailure);
    // Gives a report that was queued too early the chance to arrive, so that the next check can
    // catch it.
    platform.queue->runUntilIdle();
    EXPECT_FALSE(answer) << "reported while the failure was still on screen";
    ASSERT_TRUE(heldDone);
    heldDone();
    heldDone();  // a second close of the notice reports nothing more
    ASSERT_TRUE(twk::testing::runUntil(platform, [&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, failedWith(BiometricError::authenticationFailed));
    EXPECT_EQ(failures.size(), 1u);
}

// The check passed, so what goes wrong afterwards is a failure: "not
// available" would let the start-up unlock through.
TEST_F(PamLocalAuthenticationTest, AnUnreachableBackendDuringTheCheckOfTheUserIsAFailure) {
    useService(kUnreachableService);
    typed = kPassword;
    EXPECT_EQ(unlock(std::nullopt), failedWith(BiometricError::authenticationFailed));
    // PAM may find the store unreadable before or after it asks for the password, and both are
    // accepted. If it did ask, there must be one question and one notice, and the notice must not
    // blame the password.
    if (!questions.empty()) {
        EXPECT_EQ(questions.size(), 1u) << "a right password is not asked again";
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].message, platform::desktop::kNotVerifiedFailure);
    }
}

// One evaluation at a time: a second one while the first waits for the user
// starts no thread and no dialog, and fails at once.
TEST_F(PamLocalAuthenticationTest, WhileOneEvaluationWaitsForTheUserAnotherFailsAtOnce) {
    // Holds the answer callback of the open question, which keeps the evaluation waiting until the
    // test calls it.
    std::function<void(std::optional<std::string>)> pending;
    int asked = 0;
    auto adapter = std::make_shared<PamLocalAuthentication>(PamLocalAuthentication::Options{
        .service = kService,
        .configFolders = {},
        .queue = platform.queue,
        .ask =
            [&](const PasswordQuestion&, std::function<void(std::optional<std::string>)> answer) {
                ++asked;
                pending = std::move(answer);
            },
        .tell = {},
        .appName = {}});
    using Answer = std::pair<bool, std::optional<platform::PlatformError>>;
    std::vector<Answer> answers;
    // Replies need not come on the test's thread, so adding and counting them share this lock.
    std::mutex mutex;
    auto evaluate = [&] {
        std::optional<platform::PlatformError> error;
        auto context = adapter->makeContext();
        // A failed ASSERT in this lambda leaves the lambda, not the test. The policy must also be
        // reported as usable while another evaluation is waiting.
        ASSERT_TRUE(context->canEvaluatePolicy(platform::kLAPolicyDeviceOwnerAuthentication, error));
        context->evaluatePolicy(platform::kLAPolicyDeviceOwnerAuthentication, "Unlock",
                                [&](bool ok, std::optional<platform::PlatformError> e) {
                                    std::lock_guard lock(mutex);
                                    answers.emplace_back(ok, e);
                                });
    };
    auto count = [&] {
        std::lock_guard lock(mutex);
        return answers.size();
    };
    evaluate();
    // The second evaluation may start only once the first has its question open; otherwise the two
    // would not be sure to overlap.
    ASSERT_TRUE(twk::testing::runUntil(platform, [&] { return asked == 1; }));
    evaluate();
    // No queue runs between the call and this check, so the reply must have come from inside
    // evaluatePolicy. The first evaluation is still waiting, which makes answers[0] the second
    // one's.
    ASSERT_EQ(count(), 1u) << "answered inside the call";
    EXPECT_EQ(answers[0],
              Answer(false, platform::PlatformError{platform::kLAErrorDomain, platform::LAErrorCode::systemCancel}));
    pending(std::string(kPassword));
    ASSERT_TRUE(twk::testing::runUntil(platform, [&] { return count() == 2; }));
    EXPECT_EQ(answers[1], Answer(true, std::nullopt));
    // Still one question after both replies: the refused evaluation opened no dialog, neither at
    // once nor later.
    EXPECT_EQ(asked, 1);
    evaluate();  // the first one over, the next may ask
    ASSERT_TRUE(twk::testing::runUntil(platform, [&] { return asked == 2; }));
    // Cancels the last evaluation and waits for its reply, so that no callback is left holding
    // references to this test's locals.
    pending(std::nullopt);
    ASSERT_TRUE(twk::testing::runUntil(platform, [&] { return count() == 3; }));
}

TEST_F(PamLocalAuthenticationTest, WithoutItsServiceFilePamCannotBeUsedAndNothingIsAsked) {
    useService("tarnwick-missing");
    // The right password is ready, so a question asked by mistake would lead to a success and not
    // to a second kind of failure.
    typed = kPassword;
    int calls = 0;
    app::TarnwickBiometric::shared().startBiometricAuth(
        std::nullopt, [&](bool ok, BiometricType, std::optional<BiometricError> error) {
            ++calls;
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, BiometricError::biometryNotAvailable);
        });
    // The main queue has not been run since the call, so a count of 1 means the callback ran
    // before startBiometricAuth returned.
    EXPECT_EQ(calls, 1) << "answered at once";
    EXPECT_TRUE(questions.empty());
}

}  // namespace
