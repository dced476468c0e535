#include "core/TarnwickCore.h"

#include <cstdio>
#include <utility>

#include "core/TarnwickBridge.h"
#include "platform/Services.h"

namespace twk::core {

namespace {

using platform::log;

constexpr std::size_t kLoggedUrlLimit = 200;

}  // namespace

bool TarnwickCore::httpAuthenticationComplete() { return httpAuthenticationComplete_.load(); }

void TarnwickCore::setHttpAuthenticationComplete(bool complete) {
    httpAuthenticationComplete_.store(complete);
    platform::notificationCenter().post(NotificationNames::httpAuthenticationCompleteChanged,
                                        nlohmann::json{{"value", complete}});
}

std::string TarnwickCore::stringify(const nlohmann::json& json, bool prettyPrinted) {
    return json.dump(prettyPrinted ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string TarnwickCore::replyScript(const nlohmann::json& data) {
    const std::string function(kPageReplyFunction);
    return "window." + function + " && window." + function + "(" + jsonForScript(data) + ")";
}

void TarnwickCore::sendDataToWebView(const nlohmann::json& data) {
    // Built on the caller's thread; only the main thread touches the web view.
    auto script = replyScript(data);
    platform::mainQueue().async([script = std::move(script)] {
        const auto view = webView;
        if (!view) {
            log("sendDataToWebView: no main web view, reply dropped");
            return;
        }
        view->evaluateJavaScript(script, [](const platform::ScriptResult& result) {
            if (result.error) log("sendDataToWebView: the page's reply function failed: " + *result.error);
        });
    });
}

std::string TarnwickCore::callerReplyScript(const nlohmann::json& data, const std::string& origin) {
    return "location.origin === " + jsonForScript(origin) + " && " + replyScript(data);
}

void TarnwickCore::sendDataToCaller(const nlohmann::json& data, const JSInterfaceCaller& caller) {
    // The origin the script compares is the asking frame's as the engine
    // reported it: the main document's own, or that of a frame of its origin
    // (no other frame's message gets this far). The page's address is no
    // test: the page may change it without a new document.
    auto script = callerReplyScript(data, platform::originText(caller.frame.securityOrigin));
    platform::mainQueue().async([script = std::move(script), caller] {
        const auto view = caller.webView.lock();
        if (!view || caller.document == 0 || view->documentNumber() != caller.document) {
            log("sendDataToCaller: the page that asked is no longer shown, reply dropped");
            return;
        }
        view->evaluateJavaScript(script, [](const platform::ScriptResult& result) {
            if (result.error) log("sendDataToCaller: the page's reply function failed: " + *result.error);
        });
    });
}

namespace {
// The caller of the delivery under way on this thread (deliveries are
// synchronous, so a nested one restores the outer caller when it ends).
thread_local std::optional<JSInterfaceCaller> currentCaller;
}  // namespace

void TarnwickCore::notifyJSInterfaceCall(const nlohmann::json& data) {
    auto outer = std::exchange(currentCaller, std::nullopt);
    platform::notificationCenter().post(NotificationNames::tarnwickInterface, data);
    currentCaller = std::move(outer);
}

void TarnwickCore::notifyJSInterfaceCall(const nlohmann::json& data, const platform::FrameInfo& sender,
                                         const std::weak_ptr<platform::WebViewPort>& webView) {
    JSInterfaceCaller caller{.frame = sender, .webView = webView};
    if (const auto view = webView.lock()) {
        caller.pageUrl = view->url();
        caller.document = view->documentNumber();
    }
    auto outer = std::exchange(currentCaller, std::move(caller));
    platform::notificationCenter().post(NotificationNames::tarnwickInterface, data);
    currentCaller = std::move(outer);
}

std::optional<platform::FrameInfo> TarnwickCore::jsInterfaceSender() {
    if (!currentCaller) return std::nullopt;
    return currentCaller->frame;
}

std::optional<JSInterfaceCaller> TarnwickCore::jsInterfaceCaller() { return currentCaller; }

void TarnwickCore::notifyOpenUrl(const std::string& url) {
    openUrl = url;
    platform::notificationCenter().post(NotificationNames::openUrl, nlohmann::json{{"openUrl", url}});
}

void TarnwickCore::notifyWebviewNavigation(const std::string& url) {
    // A data: link can be long; the line shows its start, cut at a character boundary.
    std::string shown = url;
    if (shown.size() > kLoggedUrlLimit) {
        std::size_t end = kLoggedUrlLimit;
        while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) --end;
        shown = shown.substr(0, end) + "...";
    }
    log("Calendar link handed to the core: " + escaped(shown));
    platform::notificationCenter().post(NotificationNames::webviewNavigation, nlohmann::json{{"url", url}});
}

void TarnwickCore::notifyApplicationDelegates(ApplicationDelegatesEvent event) {
    platform::notificationCenter().post(NotificationNames::applicationDelegates,
                                        nlohmann::json{{"event", std::string(rawValue(event))}});
}

void TarnwickCore::resetForTesting() {
    webView.reset();
    viewController.reset();
    application.reset();
    launchOptions.reset();
    deviceToken.reset();
    unNotificationResponse.reset();
    openUrl.reset();
    bannerAdView.reset();
    funFirstCallWhenAppStarted.store(true);
    httpAuthenticationComplete_.store(true);
    TarnwickBridge::shared().resetForTesting();
}

namespace {
// Writes the script-safe form of a sequence that could end a script element or a
// line in a script ("</", U+2028, U+2029) and advances `i` past it. False when
// `text[i]` starts none of them. Inside quoted strings the forms mean the same text.
bool appendScriptBreaker(std::string_view text, std::size_t& i, std::string& out) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
        out += "<\\/";
        ++i;
        return true;
    }
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
        out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        i += 2;
        return true;
    }
    return false;
}
}  // namespace

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            case '\'': out += "\\'"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            // \u form, never \0: "\0" before a digit would read as an octal escape.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
            out += buffer;
        } else if (!appendScriptBreaker(text, i, out)) {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string jsonForScript(const nlohmann::json& json) {
    const std::string text = TarnwickCore::stringify(json, false);
    std::string out;
    out.reserve(text.size());
    // These sequences can only stand inside JSON strings, where the escaped
    // forms mean the same text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!appendScriptBreaker(text, i, out)) out += static_cast<char>(c);
    }
    return out;
}

}  // namespace twk::core
