#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AppServices.h"
#include "BlobUrlFileDownloadUtil.h"
#include "TarnwickScreens/Components/MurmelWidget.h"
#include "VantlyMurmel/MurmelViewController.h"
#include "app/support/AppFixture.h"
#include "app/support/AppServicesScope.h"
#include "platform/headless/RecordingWebView.h"

namespace twk::app::testing {
namespace {

using platform::AuthChallengeDisposition;

// A subsystem not built yet is a hook left at its stand-in: one line per call,
// and the answer of a web view without a delegate, exactly once.
TEST(AppServices, EveryHookOfAFreshSetAnswersAsAWebViewWithoutADelegate) {
    AppServicesScope scope;
    platform::headless::RecordingWebView web;
    const platform::FrameInfo frame;
    auto& hooks = engineHooks();
    std::vector<std::string> answers;

    hooks.runJavaScriptAlert(web, "m", frame, platform::makeAlertCompletion([&] { answers.push_back("closed"); }));
    hooks.runJavaScriptConfirm(web, "m", frame, platform::makeConfirmCompletion([&](bool ok) {
                                   answers.push_back(ok ? "confirmed" : "declined");
                               }));
    hooks.runJavaScriptTextInput(web, "p", "default", frame,
                                 platform::makePromptCompletion([&](std::optional<std::string> text) {
                                     answers.push_back(text.value_or("no text"));
                                 }));
    hooks.showLoginAlert(web, {},
                         platform::makeAuthChallengeHandler(
                             [&](AuthChallengeDisposition d, std::optional<platform::Credential> credential) {
                                 answers.push_back(d == AuthChallengeDisposition::performDefaultHandling && !credential
                                                       ? "default handling"
                                                       : "other");
                             }));
    EXPECT_EQ(hooks.makePopupWindowHandler([] {}), nullptr);
    hooks.handleTwkScheme("twk://download-screen");
    EXPECT_EQ(hooks.getBase64StringFromBlobUrl("blob:x?filename=a.pdf"), "");

    EXPECT_EQ(answers, (std::vector<std::string>{"closed", "declined", "no text", "default handling"}));
    EXPECT_EQ(scope.platform().console->lines(),
              (std::vector<std::string>{"runJavaScriptAlert is not available", "runJavaScriptConfirm is not available",
                                        "runJavaScriptTextInput is not available", "showLoginAlert is not available",
                                        "makePopupWindowHandler is not available", "handleTwkScheme is not available",
                                        "getBase64StringFromBlobUrl is not available"}));
}

// Nothing a test fills leaks into the next one, and an inner scope leaves the
// outer one's services as they were.
TEST(AppServices, AScopeStartsFreshAndPutsTheOuterSetBack) {
    AppServicesScope outer;
    auto toast = std::make_shared<RecordingToast>();
    appServices().toast = toast;
    BlobUrlFileDownloadUtil::shared().sharingText = "outer";
    {
        AppServicesScope inner;
        EXPECT_EQ(BlobUrlFileDownloadUtil::shared().sharingText, "");
        toastService().show("inner");
        EXPECT_EQ(inner.platform().console->lines(), std::vector<std::string>{"Toast unavailable: inner"});
        EXPECT_NE(platform::services().console, outer.platform().console);
    }
    EXPECT_EQ(platform::services().console, outer.platform().console);
    toastService().show("outer");
    EXPECT_EQ(toast->messages, std::vector<std::string>{"outer"});
    EXPECT_EQ(BlobUrlFileDownloadUtil::shared().sharingText, "outer");
}

// What the app remembers between calls (the chat's key window, the chat
// button's settings read at first use) is the scope's too: an inner scope sees
// none of the outer one's, and the outer one's is there again afterwards.
TEST(AppServices, RememberedStateBelongsToTheScope) {
    AppServicesScope outer;
    auto configureChatIcon = [](const char* fileName) {
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
        core::MurmelData chat;
        chat.data = core::MurmelWidgetConf{};
        chat.data->fileName = fileName;
        core::TarnwickConfig::sharedConfig->murmelData = chat;
    };
    auto window = std::make_shared<murmel::MurmelWindow>();
    murmel::MurmelWindow::makeKey(window);
    configureChatIcon("outer.png");
    ASSERT_TRUE(MurmelWidget::data());
    {
        AppServicesScope inner;
        EXPECT_EQ(murmel::MurmelWindow::key(), nullptr);
        configureChatIcon("inner.png");
        ASSERT_TRUE(MurmelWidget::data());
        EXPECT_EQ(MurmelWidget::data()->fileName, "inner.png");
    }
    EXPECT_EQ(murmel::MurmelWindow::key(), window);
    EXPECT_EQ(MurmelWidget::data()->fileName, "outer.png");
}

}  // namespace
}  // namespace twk::app::testing
