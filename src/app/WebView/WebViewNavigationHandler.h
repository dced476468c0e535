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

// Why an address was not opened outside the app.
enum class HeldBecause {
    // Frames, or the page's own script, had the app open too many addresses
    // outside lately without the user (NavigationAction::mayGoOutside false).
    pastBound,
    // A phone, mail or message link that no frame is certain for, with no
    // press of the user behind it.
    noPress,
};
// Holds `url`, which `webView` would have opened outside the app (the system
// for `requester`, or with `inAppBrowser` the in-app browser): nothing opens
// and nothing asks, so a page can neither nag the user with questions nor
// have a press land on one. The user is told by a notice of the app's own,
// kHeldNoticePrefix and heldOpeningName, once a spell and only while
// `webView` is the one on screen (isOnScreen, and the app's screens say it is
// in front); one console line a spell says what was held and why. A press of
// the user that acts (WebViewPort::userPresses: a pointer's, a touch's,
// Return's, Enter's or Space's where the focus is not text, never typing)
// ends both spells. A notice
// never lands on one still up: the first held opening after that one has
// gone shows it. The user opens what was held by pressing the page's link or
// button again: a press always opens one. `showNotice` shows the notice where
// `webView` is, for `noticeSeconds`; the app's toast, for its whole time,
// when none is given.
void holdOutside(const platform::WebViewPort& webView, const std::string& url, HeldBecause why,
                 Requester requester = Requester::page, bool inAppBrowser = false,
                 const std::function<void(const std::string&)>& showNotice = {}, double noticeSeconds = 0);
// What the notice names for `url`, made by the app from the address and
// never copied from the page. For an http or https address, its host as the
// URL parser reads it (no user name, password or port; punycode as the
// engine writes it), named as a browser names a site: an IP address as it
// is; a name of ASCII letters, digits, hyphens and dots whole when it is at
// most kMaxHeldCutSiteCharacters long or is its own site, and otherwise its
// site (the registrable domain by which the cookie store tells sites apart;
// under a top-level domain that the list of public suffixes does not know,
// the last two labels) after "…", with as many of the labels nearest it as
// kMaxHeldCutSiteCharacters take ("…session-check.shop.example.co.uk"): the
// page chooses the labels on the left, and they are what is cut, never the
// site (a longer whole host would wrap in the notice with the page's labels
// on its first line). "a web page" for any other host (punctuation that the
// engine takes in a host) and for a site longer than kMaxHeldSiteCharacters.
// "a phone call", "a text message" or "an e-mail" for tel:, sms: or mailto:.
// None for an address that would not have opened anyway (another scheme; a
// foreign frame's or the in-app browser's other than a web address; one the
// system is never handed).
std::optional<std::string> heldOpeningName(const std::string& url, Requester requester = Requester::page,
                                           bool inAppBrowser = false);
inline constexpr const char* kHeldNoticePrefix = "Not opened outside the app: ";
inline constexpr std::size_t kMaxHeldSiteCharacters = 64;
inline constexpr std::size_t kMaxHeldCutSiteCharacters = 32;

}  // namespace twk::app
