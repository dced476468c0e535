/*
 * Checks the scripts that the chat icon helpers run in a web view. Each helper takes the
 * configuration and the view, and a recording view keeps the script texts in call order instead of
 * running them.
 */
#include <gtest/gtest.h>

#include "Utils/IntercomIcon.h"
#include "app/support/AppFixture.h"

using namespace twk::app;
using twk::app::testing::AppFixture;
using twk::app::testing::ScriptRecordingWebView;

TEST(IntercomIcon, ScriptsPostTheirActionWhenTheChatKeyIsConfigured) {
    twk::core::TarnwickConfigData config;
    config.interComm.emplace().apiKey = "key-1";
    ScriptRecordingWebView web;
    showIntercomIcon(config, web);
    hideIntercomIcon(config, web);
    setIntercomIconBottomPadding(config, web, 50);
    setIntercomIconBottomPadding(config, web, 0);
    // The texts are compared whole, so key order and spacing count. The padding is written as a
    // bare number, and 0 is still sent.
    EXPECT_EQ(
        web.scripts,
        (std::vector<std::string>{
            R"(window.webkit.messageHandlers.tarnwickInterface.postMessage({"action":"showIntercomIcon"});)",
            R"(window.webkit.messageHandlers.tarnwickInterface.postMessage({"action":"hideIntercomIcon"});)",
            R"(window.webkit.messageHandlers.tarnwickInterface.postMessage({"action":"setIntercomIconBottomPadding","bottomPadding":50});)",
            R"(window.webkit.messageHandlers.tarnwickInterface.postMessage({"action":"setIntercomIconBottomPadding","bottomPadding":0});)",
        }));
}

TEST(IntercomIcon, NothingRunsWithoutAChatKey) {
    // Variant 0 has no chat section, 1 has a section whose key was not set, and 2 has an empty
    // key.
    for (int variant = 0; variant < 3; ++variant) {
        twk::core::TarnwickConfigData config;
        if (variant >= 1) config.interComm.emplace();
        if (variant == 2) config.interComm->apiKey = "";
        ScriptRecordingWebView web;
        showIntercomIcon(config, web);
        hideIntercomIcon(config, web);
        setIntercomIconBottomPadding(config, web, 50);
        EXPECT_TRUE(web.scripts.empty()) << variant;
    }
}
