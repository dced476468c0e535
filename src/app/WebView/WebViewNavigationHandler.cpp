#include "WebView/WebViewNavigationHandler.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "AppServices.h"
#include "CommonUIComponents/Toast.h"
#include "ExternalInternalUrlHandler.h"
#include "Utils/DownloadServices.h"
#include "WebView/EngineHooks.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/Characters.h"
#include "platform/values/Url.h"

namespace twk::app {

using core::LinkHandleType;
using platform::NavigationActionPolicy;

namespace {

// The spells of the line and of the notice that say an opening was held.
constexpr std::string_view kHeldLineSpell = "navigationAction: held";
constexpr std::string_view kHeldNoticeSpell = "navigationAction: held notice";

bool contains(std::string_view text, std::string_view marker) { return text.find(marker) != std::string_view::npos; }
bool beginsWith(std::string_view text, std::string_view marker) { return text.substr(0, marker.size()) == marker; }

bool isUserAction(platform::NavigationType type) {
    return type == platform::NavigationType::linkActivated || type == platform::NavigationType::formSubmitted;
}

using platform::log;

// The special links, each recognised by a fixed marker in the URL text.
enum class Marker { twkScheme, download, calendar, blob, system, inAppBrowser, customScheme };

// True when `url` is a link of the configured deep-link scheme: the scheme and
// a "." begin the text. Only there is it the link's scheme; further in, it is
// part of an ordinary address (a host "www.<scheme>.org", a path, a query).
bool hasCustomScheme(const std::string& url, const std::optional<core::TarnwickConfigData>& config) {
    if (!config || !config->customUrlScheme || config->customUrlScheme->empty()) return false;
    return url.starts_with(*config->customUrlScheme + ".");
}

// The first marker step that `url` hits, in the order the steps are tried.
std::optional<Marker> markerOf(const std::string& url, const std::optional<core::TarnwickConfigData>& config) {
    if (beginsWith(url, "twk://")) return Marker::twkScheme;
    if (contains(url, "tkw-download-file=true")) return Marker::download;
    if (contains(url, "data:text/calendar") || contains(url, ".ics")) return Marker::calendar;
    if (beginsWith(url, "blob") && contains(url, "filename")) return Marker::blob;
    for (std::string_view marker : {"open-url-in-browser", "loadIn=defaultBrowser", "tel:", "mailto:", "sms:"})
        if (contains(url, marker)) return Marker::system;
    if (contains(url, "open-url-in-custom-tab") || contains(url, "loadIn=customTab")) return Marker::inAppBrowser;
    if (hasCustomScheme(url, config)) return Marker::customScheme;
    return std::nullopt;
}

// The frame that keeps `action` from being the page's own, or none. A frame
// the engine could not name counts as another origin's.
const platform::FrameInfo* foreignFrame(const platform::WebViewPort& webView,
                                        const platform::NavigationAction& action) {
    for (const auto* frame : {&action.targetFrame, &action.sourceFrame})
        if (*frame && !platform::isMainFrameOrSameOrigin(**frame, webView)) return &**frame;
    return nullptr;
}

// Why `action` is not the page's own, for the console, or none when it is.
std::optional<std::string> foreignRequester(const platform::WebViewPort& webView,
                                            const platform::NavigationAction& action) {
    if (webView.openedByForeignFrame()) return "a window opened by a frame of another origin";
    if (const auto* frame = foreignFrame(webView, action))
        return "a frame of another origin (" + platform::originText(frame->securityOrigin) + ")";
    return std::nullopt;
}

// A refusal a page can repeat at will: one line a spell of the same line.
void logRefusal(const std::string& line) { platform::logOncePerSpell(line, line); }

// The marker steps. True when a marker hit: the step has acted (or, for a
// frame of another origin, refused to) and answered.
bool decideByMarkers(platform::WebViewPort& webView, const platform::NavigationAction& action, const std::string& url,
                     const std::optional<core::TarnwickConfigData>& config, bool hasHost,
                     platform::NavigationDecisionHandler& decisionHandler) {
    const auto marker = markerOf(url, config);
    if (!marker) return false;
    // A marker acts beyond the frame that navigates (the system, the main web
    // view, downloads), so it is taken only from the page itself: a navigation
    // that loads into, and was started by, the main frame or a frame of the
    // main document's origin, in a window the page's own frames opened.
    if (const auto requester = foreignRequester(webView, action)) {
        // A phone, mail or message link that no frame is certain for (a
        // frame's, or the page's own script's, in a page with frames): with
        // the user's gesture it is the user's; without, the user decides.
        const auto* frame = foreignFrame(webView, action);
        const bool unnamed = !webView.openedByForeignFrame() && frame && platform::isUnnamedFrame(*frame) &&
                             (!action.targetFrame || platform::isUnnamedFrame(*action.targetFrame) ||
                              platform::isMainFrameOrSameOrigin(*action.targetFrame, webView)) &&
                             (!action.sourceFrame || platform::isUnnamedFrame(*action.sourceFrame) ||
                              platform::isMainFrameOrSameOrigin(*action.sourceFrame, webView));
        if (*marker == Marker::system && unnamed) {
            const std::string& address = *action.request.url;
            if (!action.isUserGesture) holdOutside(webView, address, HeldBecause::noPress);
            else if (!action.mayGoOutside) holdOutside(webView, address, HeldBecause::pastBound);
            else if (handUrlToSystem(address, Requester::page)) webView.openedOutside();
            decisionHandler(NavigationActionPolicy::cancel);
            return true;
        }
        platform::logOncePerSpell("navigationAction: cancelled a special link",
                                  "navigationAction: cancelled a special link from " + *requester);
        decisionHandler(NavigationActionPolicy::cancel);
        return true;
    }
    switch (*marker) {
        case Marker::twkScheme:  // the app's own scheme
            engineHooks().handleTwkScheme(url);
            break;
        case Marker::download: {
            const bool downloadsEnabled =
                config && config->downloadFileManager && config->downloadFileManager->enable.value_or(false);
            // Asked by the page itself (see above): its document's URL.
            const std::string page = webView.url().value_or("");
            if (downloadsEnabled) downloadServices().startDownload(url, hasHost, page);
            else downloadServices().downloadFile(url, std::nullopt, page);
            break;
        }
        case Marker::calendar: core::TarnwickCore::notifyWebviewNavigation(url); break;
        case Marker::blob: {  // the page fetches the blob and posts it back
            const std::string script = engineHooks().getBase64StringFromBlobUrl(url);
            if (!script.empty()) webView.evaluateJavaScript(script);
            break;
        }
        case Marker::system:  // system apps and the default browser
            if (!action.mayGoOutside) holdOutside(webView, *action.request.url, HeldBecause::pastBound);
            else if (handUrlToSystem(*action.request.url)) webView.openedOutside();
            break;
        case Marker::inAppBrowser:
            if (!action.mayGoOutside) holdOutside(webView, url, HeldBecause::pastBound, Requester::page, true);
            else if (showInAppBrowser(url)) webView.openedOutside();
            break;
        case Marker::customScheme: {
            // The configured deep-link scheme: the scheme with the "." after it
            // is cut off and the rest handed over.
            decisionHandler(NavigationActionPolicy::cancel);
            core::TarnwickCore::notifyOpenUrl(url.substr(config->customUrlScheme->size() + 1));
            return true;
        }
    }
    decisionHandler(NavigationActionPolicy::cancel);
    return true;
}

}  // namespace

void WebViewNavigationHandler::webView(platform::WebViewPort& webView, const platform::NavigationAction& action,
                                       platform::NavigationDecisionHandler decisionHandler) {
    // A request without URL has nothing to test or route; the engine loads
    // nothing for it either way.
    if (!action.request.url) {
        decisionHandler(NavigationActionPolicy::allow);
        return;
    }
    const std::string& url = *action.request.url;
    const auto& config = core::TarnwickConfig::sharedConfig;
    const bool hasHost = core::TarnwickCore::viewController != nullptr;

    if (decideByMarkers(webView, action, url, config, hasHost, decisionHandler)) return;

    const bool userAction = isUserAction(action.navigationType);
    const bool mainFrame = action.targetFrame && action.targetFrame->isMainFrame;
    const auto linkType =
        ExternalInternalUrlHandler::shared().getLinkHandleType(action.request, mainFrame, userAction, true);
    const bool subFrameToOtherDocument = !mainFrame && action.request.mainDocumentUrl != url;
    const bool loadInSameView =
        !subFrameToOtherDocument && config && config->openLinkInSameWebview.value_or(false) && !action.targetFrame;

    log("navigationAction " + std::string(linkHandleTypeName(linkType)));

    // The web view says when frames (or the page's own script) have had the
    // app open addresses outside too often lately without the user: such a
    // navigation may still load in the app, but goes nowhere else.
    const bool held = !action.mayGoOutside;
    switch (linkType) {
        case LinkHandleType::twkExternal: {
            const auto requester = requesterOf(webView, action);
            // Opened before the answer: the view counts what opened.
            if (held) holdOutside(webView, url, HeldBecause::pastBound, requester);
            else if (handUrlToSystem(url, requester)) webView.openedOutside();
            decisionHandler(NavigationActionPolicy::cancel);
            break;
        }
        case LinkHandleType::twkInApp:
        case LinkHandleType::twkCustom:
            if (held) holdOutside(webView, url, HeldBecause::pastBound, Requester::page, true);
            else if (showInAppBrowser(url)) webView.openedOutside();
            decisionHandler(NavigationActionPolicy::cancel);
            break;
        case LinkHandleType::twkInternal:
        case LinkHandleType::unlisted:  // a type the app does not name stays in the app
            if (loadInSameView) {
                webView.load(action.request);
                decisionHandler(NavigationActionPolicy::cancel);
            } else {
                decisionHandler(NavigationActionPolicy::allow);
            }
            break;
    }
    injectCss(webView, config);
}

std::string templateLiteralEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\' || c == '`' || c == '$') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string WebViewNavigationHandler::styleScriptSource(const std::string& css) {
    return "  var style = document.createElement('style');\n"
           "  style.innerHTML = `" +
           templateLiteralEscaped(css) +
           "`;\n"
           "  document.head.appendChild(style);";
}

void WebViewNavigationHandler::injectCss(platform::WebViewPort& webView,
                                         const std::optional<core::TarnwickConfigData>& appConfig) {
    if (!appConfig || !appConfig->globalCssString || appConfig->globalCssString->empty()) return;
    platform::UserScript script{styleScriptSource(*appConfig->globalCssString),
                                platform::UserScriptInjectionTime::atDocumentEnd, true};
    auto& controller = webView.configuration().userContentController;
    if (!controller) return;
    // One copy is enough: every later document of this web view gets the style
    // sheet from it. Adding one per decision would grow without bound.
    const auto& scripts = controller->userScripts();
    if (std::find(scripts.begin(), scripts.end(), script) != scripts.end()) return;
    controller->addUserScript(std::move(script));
}

Requester requesterOf(const platform::WebViewPort& webView, const platform::NavigationAction& action) {
    return foreignRequester(webView, action) ? Requester::foreignFrame : Requester::page;
}

namespace {

// `spell`: a page's navigation, which the page can repeat at will: one
// refusal line a spell. An address handed in from outside the app says why
// each time.
bool handToSystem(const std::string& url, Requester requester, bool spell) {
    const auto logRefusal = [spell](const std::string& line) {
        if (spell) platform::logOncePerSpell(line, line);
        else log(line);
    };
    // The address goes as the engine has it: a site's link may hold what a
    // strict URL parser refuses ("50%off", "a|b"), and the browser, mail or
    // phone it goes to takes it as the site wrote it. What decides is its
    // scheme, since the system hands a URL to whichever program claims that:
    // a shell, a file share, an editor that opens the file the URL names. A
    // page may reach the browser, mail, the phone and messages; a foreign
    // frame only the browser. It travels as one argument, never through a
    // shell; still, a blank or a control character could split it for a
    // program that reads it again, and an engine's address has none of them
    // (nor any byte outside ASCII), so such a text is no address to hand on.
    if (url.size() > kMaxSystemUrlBytes) {
        logRefusal("openUrlInSystem: dropped a URL longer than " + std::to_string(kMaxSystemUrlBytes) + " bytes");
        return false;
    }
    if (!platform::isPlainAddressText(url)) {
        logRefusal("openUrlInSystem: dropped a URL with a blank, a control character or a character outside ASCII");
        return false;
    }
    const bool fromPage = requester == Requester::page;
    const std::string scheme = platform::absoluteUrlScheme(url).value_or("");
    const bool web = scheme == "http" || scheme == "https";
    const bool message = scheme == "mailto" || scheme == "tel" || scheme == "sms";
    if (web || (fromPage && message)) {
        platform::services().system->openUrl(url);
        return true;
    }
    logRefusal(fromPage ? "openUrlInSystem: dropped a URL that is not http, https, mailto, tel or sms"
                        : "openUrlInSystem: dropped a URL that is not http or https from a frame of another origin");
    return false;
}

// Where the site begins in `host`, a name of one or more labels: its
// registrable domain as the cookie store tells sites apart. For a host that
// the store names none for (a top-level domain that the list of public
// suffixes does not know, a suffix itself, one label) the list's default rule
// holds: its last label is the suffix.
std::size_t siteStart(const std::string& host) {
    if (const auto site = platform::services().cookies->registrableDomain(host);
        site && !site->empty() && site->size() <= host.size()) {
        const std::size_t start = host.size() - site->size();
        if (host.compare(start, std::string::npos, *site) == 0 && (start == 0 || host[start - 1] == '.')) return start;
    }
    const auto last = host.rfind('.');
    if (last == std::string::npos || last == 0) return 0;
    const auto before = host.rfind('.', last - 1);
    return before == std::string::npos ? 0 : before + 1;
}

// The notice's name for the site at `host`, as heldOpeningName says.
std::string heldSiteName(const std::string& host) {
    constexpr const char* kUnnamed = "a web page";
    if (platform::isIpAddressHost(host)) return host;
    if (host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") != std::string::npos) return kUnnamed;
    if (host.size() <= kMaxHeldCutSiteCharacters) return host;
    std::size_t start = siteStart(host);
    if (host.size() - start > kMaxHeldSiteCharacters) return kUnnamed;
    // A host that is its own site has nothing of the page's to cut.
    if (start == 0) return host;
    // The labels nearest the site, as many as kMaxHeldCutSiteCharacters
    // take: the labels on the left are the page's choice, made to read like
    // another site, and a short name keeps the real one in sight.
    while (start > 0) {
        const std::size_t dot = start >= 2 ? host.rfind('.', start - 2) : std::string::npos;
        const std::size_t label = dot == std::string::npos ? 0 : dot + 1;
        if (host.size() - label > kMaxHeldCutSiteCharacters) break;
        start = label;
    }
    return "\xE2\x80\xA6" + host.substr(start);  // …
}

}  // namespace

void openUrlInSystem(const std::string& url, Requester requester) { handToSystem(url, requester, false); }

bool handUrlToSystem(const std::string& url, Requester requester) { return handToSystem(url, requester, true); }

void openInAppBrowser(const std::string& urlText) { showInAppBrowser(urlText); }

bool showInAppBrowser(const std::string& urlText) {
    if (!core::TarnwickCore::viewController) return false;
    if (!platform::isWebAddressText(urlText)) {
        logRefusal("openInAppBrowser: dropped a URL that is not an http or https address");
        return false;
    }
    platform::services().presenter->presentInAppBrowser(platform::PresentationHost::mainWebView, urlText, true);
    return true;
}

std::optional<std::string> heldOpeningName(const std::string& url, Requester requester, bool inAppBrowser) {
    // Only what would have opened: an address as an engine gives it, of a
    // scheme the opener takes from this requester.
    if (url.size() > kMaxSystemUrlBytes || !platform::isPlainAddressText(url)) return std::nullopt;
    const std::string scheme = platform::absoluteUrlScheme(url).value_or("");
    if (scheme == "http" || scheme == "https") {
        const std::string host = platform::originOfUrl(url).host;
        if (host.empty()) return std::nullopt;
        return heldSiteName(host);
    }
    if (inAppBrowser || requester != Requester::page) return std::nullopt;
    if (scheme == "tel") return "a phone call";
    if (scheme == "sms") return "a text message";
    if (scheme == "mailto") return "an e-mail";
    return std::nullopt;
}

void holdOutside(const platform::WebViewPort& webView, const std::string& url, HeldBecause why, Requester requester,
                 bool inAppBrowser, const std::function<void(const std::string&)>& showNotice, double noticeSeconds) {
    // A new press of the user that acts since the last held opening ends the
    // spell: what the user's press was held for is said again (a handler
    // that goes out on a timer carries no press past the bound). Without
    // one, a page that holds address after address gets one line and one
    // notice. Typing is no such press: a page whose ad is held again and
    // again while the user fills in its form would tell it at every key.
    static std::optional<std::uint64_t> pressesAtLastHold;
    if (const auto presses = webView.userPresses(); presses != pressesAtLastHold) {
        pressesAtLastHold = presses;
        platform::endSpell(kHeldLineSpell);
        platform::endSpell(kHeldNoticeSpell);
    }
    // A page may name an address of megabytes: the line names its start.
    platform::logOncePerSpell(
        kHeldLineSpell,
        "navigationAction: held " + platform::shortenedText(url, 512) + " outside the app: " +
            (why == HeldBecause::pastBound
                 ? "frames, or the page's own script, had the app open as many addresses outside lately as it "
                   "allows without the user"
                 : "a phone, mail or message link that no frame is certain for, without a press of the user"));
    const auto name = heldOpeningName(url, requester, inAppBrowser);
    if (!name || !webView.isOnScreen() || !appServices().webViewInFront(webView)) return;
    // A notice drawn over one still up would read as one darker box: while
    // one is up, the spell waits for a held opening after it has gone. It
    // counts as up while its token lives: until its time is over, or until
    // the main queue that was to say so goes away (a test's, a run's).
    static std::weak_ptr<bool> noticeUp;
    if (const auto up = noticeUp.lock(); up && *up) return;
    // Once a spell of the notices shown: a page that holds address after
    // address gets one notice, never a stream of them.
    if (!platform::oncePerSpell(kHeldNoticeSpell)) return;
    const std::string notice = kHeldNoticePrefix + *name;
    if (showNotice) showNotice(notice);
    else toastService().show(notice);
    const auto up = std::make_shared<bool>(true);
    noticeUp = up;
    const double seconds =
        showNotice ? noticeSeconds : Toast::kFadeInDuration + Toast::kVisibleDelay + Toast::kFadeOutDuration;
    platform::mainQueue().asyncAfter(seconds, [up] { *up = false; });
}

}  // namespace twk::app
