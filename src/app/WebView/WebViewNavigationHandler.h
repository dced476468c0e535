#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/TarnwickConfigData.h"
#include "platform/WebView.h"
#include "platform/values/Url.h"

namespace twk::app {

// The one policy that decides every navigation of the main web view, of the
// pop-ups whose delegate is the coordinator and of the new-window screen's web
// view. Special links are recognised by fixed markers in the URL text and
// acted on natively; every other link is routed by the configured link rules.
class WebViewNavigationHandler {
public:
    // Decides `action` of `webView`. `decisionHandler` is called exactly once,
    // before this returns, on every path.
    static void webView(platform::WebViewPort& webView, const platform::NavigationAction& action,
                        platform::NavigationDecisionHandler decisionHandler);

    // The style-sheet user script for `css`: three lines, each indented by two
    // blanks. The CSS stands inside a template literal, escaped so that it
    // cannot end the literal or open a substitution.
    static std::string styleScriptSource(const std::string& css);

private:
    // Adds the configured style sheet to the web view's user scripts, unless the
    // same script is there already.
    static void injectCss(platform::WebViewPort& webView, const std::optional<core::TarnwickConfigData>& appConfig);
};

// `text` escaped for a JavaScript template literal: backslash, backquote and
// dollar sign are preceded by a backslash, so the literal's value is `text`.
std::string templateLiteralEscaped(const std::string& text);

// Who stands behind a navigation or a window request: the page itself (the
// main frame or a frame of its origin, in a window the page's own frames
// opened), or a frame the app does not take as the page's own.
enum class Requester { page, foreignFrame };
Requester requesterOf(const platform::WebViewPort& webView, const platform::NavigationAction& action);

// The system opener and the in-app browser, shared by the navigation policy,
// the coordinator and the pop-up windows.
// Hands `url` (an absolute URL text, as the engine has it) to the system to
// open outside the app, when its scheme is one the system may take from a
// page: http, https, mailto, tel and sms from the page itself, only http and
// https from a foreign frame. The rest of the text goes as it is, also what a
// strict parser refuses ("%" without two hexadecimal digits, "|"). Dropped,
// each with a console line: any other scheme (ssh, smb, an editor's or another
// app's, file) or none; a text with a blank, a control character or a byte
// outside ASCII (which no engine's address holds); one longer than
// kMaxSystemUrlBytes.
void openUrlInSystem(const std::string& url, Requester requester = Requester::page);
// The same for a page's navigation, true when the address was handed to the
// system; its refusal lines are written once a spell (platform::logOncePerSpell).
bool handUrlToSystem(const std::string& url, Requester requester = Requester::page);
inline constexpr std::size_t kMaxSystemUrlBytes = platform::kMaxAddressBytes;
// Shows `urlText` in the in-app browser over the main web view's host, as the
// engine has it, when there is a host view and the text is a web page's
// address (platform::isWebAddressText: http or https, also what a strict
// parser refuses); otherwise shows nothing, with a console line for a text
// that is not such an address.
void openInAppBrowser(const std::string& urlText);
// The same, true when the browser was presented.
bool showInAppBrowser(const std::string& urlText);
// Past the app's bound on openings outside (NavigationAction::mayGoOutside
// false), an address goes outside only if the user says so: the app's own
// question "<page host> wants to open <address> outside the app", with Open
// (runs `open`) and Cancel. One question at a time: one that comes while
// another is up is dropped, with one console line a spell.
void askToOpenOutside(const platform::WebViewPort& webView, const std::string& url, std::function<void()> open);

}  // namespace twk::app
