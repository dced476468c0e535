// Decides a navigation to arbitrary URL text (and, from the first line of the
// input, an arbitrary custom scheme) with link rules configured. Every
// decision must be answered exactly once; nothing may crash. The frame-origin
// reading runs on the same text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "WebView/WebViewNavigationHandler.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/RecordingWebView.h"

using namespace twk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::headless::HeadlessPlatform headless;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string scheme(input.substr(0, newline == std::string_view::npos ? 0 : newline));
    const std::string url(newline == std::string_view::npos ? input : input.substr(newline + 1));

    core::TarnwickConfigData config;
    config.customUrlScheme = scheme;
    config.globalCssString = "a{}";
    config.openLinkInSameWebview = !url.empty() && (url.size() % 2 == 0);
    config.regexInternalExternal = core::RegexInternalExternal{std::vector<core::RegexInternalExternalRule>{
        {"^https?://out\\.", core::LinkHandleType::twkExternal},
        {"(unclosed", core::LinkHandleType::twkInApp},
        {"inapp", core::LinkHandleType::twkCustom},
    }};
    core::TarnwickConfig::sharedConfig = config;

    auto web = std::make_shared<platform::headless::RecordingWebView>();
    auto action = platform::headless::RecordingWebView::linkAction(url);
    if (size % 3 == 0) action.targetFrame.reset();
    int answers = 0;
    app::WebViewNavigationHandler::webView(
        *web, action, platform::makeNavigationDecisionHandler([&](platform::NavigationActionPolicy) { ++answers; }));
    if (answers != 1) std::abort();
    (void)platform::originOfUrl(url);
    headless.console->clear();
    headless.system->openedUrls.clear();
    headless.presenter->presentations.clear();
    return 0;
}
