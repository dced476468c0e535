// The device owner's login through the real PAM library, with pam_wrapper's
// pam_matrix module and a password file of the test's own (ctest preloads
// pam_wrapper; see tests/CMakeLists.txt).
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
