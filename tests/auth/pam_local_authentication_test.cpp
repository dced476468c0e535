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

namespace fs = std::filesystem;
using namespace twk;
using app::BiometricError;
using app::BiometricType;
using platform::desktop::PamLocalAuthentication;
using platform::desktop::PasswordQuestion;

namespace {

constexpr const char* kService = "tarnwick-test";
constexpr const char* kPassword = "correct horse";
constexpr const char* kUnreachableService = "tarnwick-unreachable";

std::string userName() { return getpwuid(geteuid())->pw_name; }

class PamLocalAuthenticationTest : public ::testing::Test {
protected:
    // pam_wrapper reads the service folder once per process: one folder for all.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/twk-pam-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder = pattern;
        fs::create_directories(folder / "services");
        const std::string module =
            std::string(TWK_PAM_WRAPPER_MODULE_DIR) + "/pam_matrix.so passdb=" + (folder / "passdb").string();
        std::ofstream(folder / "services" / kService)
            << "auth required " << module << "\naccount required " << module << "\n";
        std::ofstream(folder / "services" / "other") << "auth required pam_deny.so\naccount required pam_deny.so\n";
        // A stack whose password store cannot be read: its backend is unreachable.
        const std::string unreachable =
            std::string(TWK_PAM_WRAPPER_MODULE_DIR) + "/pam_matrix.so passdb=" + (folder / "no-passdb").string();
        std::ofstream(folder / "services" / kUnreachableService)
            << "auth required " << unreachable << "\naccount required " << unreachable << "\n";
        std::ofstream(folder / "passdb") << userName() << ":" << kPassword << ":" << kService << "\n";
        setenv("PAM_WRAPPER", "1", 1);
        setenv("PAM_WRAPPER_SERVICE_DIR", (folder / "services").c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (!folder.empty()) fs::remove_all(folder);
    }
    void SetUp() override {
        if (const char* why = twk::testing::missingPackage("TWK_PAM_WRAPPER_MISSING")) GTEST_SKIP() << why;
        const char* preload = std::getenv("LD_PRELOAD");
        if (!preload || std::string(preload).find("pam_wrapper") == std::string::npos)
            GTEST_SKIP() << "pam_wrapper is not preloaded: run this test through ctest";
        ASSERT_FALSE(folder.empty());
        useService(kService);
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
        core::TarnwickConfig::sharedConfig->biometricAuth = core::BiometricAuth{.enable = true};
    }

    void useService(const std::string& service) {
        auto adapter = std::make_shared<PamLocalAuthentication>(PamLocalAuthentication::Options{
            .service = service,
            .configFolders = {},
            .queue = platform.queue,
            .ask = [this](const PasswordQuestion& question, std::function<void(std::optional<std::string>)> answer) {
                EXPECT_TRUE(platform.queue->isMainThread()) << "asked on the main queue";
                questions.push_back(question);
                answer(typed);
            }});
        platform::services().localAuthentication = adapter;
    }

    // The start-up unlock's call, answered through PAM.
    std::tuple<bool, BiometricType, std::optional<BiometricError>> unlock(const std::optional<std::string>& title) {
        std::optional<std::tuple<bool, BiometricType, std::optional<BiometricError>>> answer;
        app::TarnwickBiometric::shared().startBiometricAuth(
            title, [&](bool ok, BiometricType type, std::optional<BiometricError> error) {
                EXPECT_TRUE(platform.queue->isMainThread());
                answer.emplace(ok, type, error);
            });
        EXPECT_TRUE(twk::testing::runUntil(platform, [&] { return answer.has_value(); }));
        return answer.value_or(std::make_tuple(true, BiometricType::unknown, std::optional(BiometricError::unknown)));
    }

    static inline fs::path folder;
    app::testing::AppServicesScope scope;
    platform::headless::HeadlessPlatform& platform = scope.platform();
    std::optional<std::string> typed;
    std::vector<PasswordQuestion> questions;
};

TEST_F(PamLocalAuthenticationTest, TheRightPasswordUnlocksAndTheDialogCarriesTheTexts) {
    typed = kPassword;
    EXPECT_EQ(unlock("Unlock notes"), std::make_tuple(true, BiometricType::none, std::optional<BiometricError>()));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].reason, "Unlock notes");
    EXPECT_EQ(questions[0].fallbackTitle, "Unlock notes");
    EXPECT_EQ(questions[0].cancelTitle, "Cancel");
    EXPECT_FALSE(questions[0].echo);

    questions.clear();
    unlock(std::nullopt);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].reason, "Verify your Identity");
    EXPECT_EQ(questions[0].fallbackTitle, "Enter App Password");
}

TEST_F(PamLocalAuthenticationTest, AWrongPasswordFailsAndACancelIsTheUsersCancel) {
    typed = "battery staple";
    EXPECT_EQ(unlock(std::nullopt),
              std::make_tuple(false, BiometricType::none, std::optional(BiometricError::authenticationFailed)));
    typed.reset();  // Escape, the cancel button or the window closed
    EXPECT_EQ(unlock(std::nullopt),
              std::make_tuple(false, BiometricType::none, std::optional(BiometricError::userCancel)));
}

// The check passed, so what goes wrong afterwards is a failure: "not
// available" would let the start-up unlock through.
TEST_F(PamLocalAuthenticationTest, AnUnreachableBackendDuringTheCheckOfTheUserIsAFailure) {
    useService(kUnreachableService);
    typed = kPassword;
    EXPECT_EQ(unlock(std::nullopt),
              std::make_tuple(false, BiometricType::none, std::optional(BiometricError::authenticationFailed)));
}

// One evaluation at a time: a second one while the first waits for the user
// starts no thread and no dialog, and fails at once.
TEST_F(PamLocalAuthenticationTest, WhileOneEvaluationWaitsForTheUserAnotherFailsAtOnce) {
    std::function<void(std::optional<std::string>)> pending;
    int asked = 0;
    auto adapter = std::make_shared<PamLocalAuthentication>(PamLocalAuthentication::Options{
        .service = kService,
        .configFolders = {},
        .queue = platform.queue,
        .ask = [&](const PasswordQuestion&, std::function<void(std::optional<std::string>)> answer) {
            ++asked;
            pending = std::move(answer);
        }});
    using Answer = std::pair<bool, std::optional<platform::PlatformError>>;
    std::vector<Answer> answers;
    std::mutex mutex;
    auto evaluate = [&] {
        std::optional<platform::PlatformError> error;
        auto context = adapter->makeContext();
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
    ASSERT_TRUE(twk::testing::runUntil(platform, [&] { return asked == 1; }));
    evaluate();
    ASSERT_EQ(count(), 1u) << "answered inside the call";
    EXPECT_EQ(answers[0],
              Answer(false, platform::PlatformError{platform::kLAErrorDomain, platform::LAErrorCode::systemCancel}));
    pending(std::string(kPassword));
    ASSERT_TRUE(twk::testing::runUntil(platform, [&] { return count() == 2; }));
    EXPECT_EQ(answers[1], Answer(true, std::nullopt));
    EXPECT_EQ(asked, 1);
    evaluate();  // the first one over, the next may ask
    ASSERT_TRUE(twk::testing::runUntil(platform, [&] { return asked == 2; }));
    pending(std::nullopt);
    ASSERT_TRUE(twk::testing::runUntil(platform, [&] { return count() == 3; }));
}

TEST_F(PamLocalAuthenticationTest, WithoutItsServiceFilePamCannotBeUsedAndNothingIsAsked) {
    useService("tarnwick-missing");
    typed = kPassword;
    int calls = 0;
    app::TarnwickBiometric::shared().startBiometricAuth(
        std::nullopt, [&](bool ok, BiometricType, std::optional<BiometricError> error) {
            ++calls;
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, BiometricError::biometryNotAvailable);
        });
    EXPECT_EQ(calls, 1) << "answered at once";
    EXPECT_TRUE(questions.empty());
}

}  // namespace
