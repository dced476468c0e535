#pragma once

#include <memory>
#include <optional>
#include <string>

#include "WebView/EngineHooks.h"
#include "core/TarnwickConfigData.h"
#include "platform/WebView.h"

namespace twk::app {

class WebViewCoordinator;

// The suffix appended to the engine's own agent when no custom-user-agent
// record is configured.
inline constexpr const char* kDefaultUserAgentSuffix = "twk/iOS";

// Builds the main web view: configuration and user scripts, the core makes the
// web view, user agent, override object, coordinator as message handler,
// delegates and observer, pull-to-refresh or over-scrolling, then loads `url`,
// or the configured launch URL when `url` is absent or empty.
std::shared_ptr<platform::WebViewPort> createWebView(std::shared_ptr<OverrideScriptProvider> javascriptOverride,
                                                     std::shared_ptr<void> viewController,
                                                     const std::shared_ptr<WebViewCoordinator>& coordinator,
                                                     const std::optional<std::string>& url);

// The one way a URL text is loaded into a web view: an absent or empty text
// does nothing, and so does one that is neither a web address as a site
// writes it (platform::isWebAddressText) nor a URL that parses; otherwise a
// request with the default cache policy and time-out is loaded. The text is
// neither trimmed nor encoded. The app loads so only for the user (its
// controls, a link opened from outside): the load is the user's navigation
// (userNavigates).
void loadUrl(platform::WebViewPort& webView, const std::optional<std::string>& url);

// Whether `url`, handed to the app from outside its pages (an opened URL, a
// universal or deep link, the deep-link scheme's rewrite of a link), may be
// loaded in the main web view: only an http or https address with a host may,
// taken as the sender wrote it, also what a strict parser refuses ("50%off",
// "a|b"; platform::isWebAddressText). Anything else (javascript:, data:,
// file:, a relative text, a blank or control character, a text past
// platform::kMaxAddressBytes) is dropped with one console line saying why, so
// that nobody outside the page can make it run script or show a document of
// no origin in the page's place.
bool acceptsOpenedUrl(const std::string& url);
// Why acceptsOpenedUrl drops `url`, as the end of "a URL ..." ("that is not
// http or https (scheme "ftp")"); none when it takes it.
std::optional<std::string> openedUrlRefusal(const std::string& url);

// The user-agent rule, shared with the new-window screen: a record of type
// custom replaces the agent with its non-empty value; otherwise one blank and a
// suffix (the record's value, or "twk/iOS" without a record) are appended to
// the engine's own agent: at once when the web view knows it, else once the
// page answers "navigator.userAgent".
void applyUserAgentRule(platform::WebViewPort& webView, const std::optional<core::CustomUserAgent>& record);

// The user scripts of the main web view, in the order they are added.
std::string retryPageLoadScript();

}  // namespace twk::app
