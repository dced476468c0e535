/*
 * Carries out links of the app's own scheme and reads the queries they carry. The web engine's
 * hook passes a link to the shared handler, which compares prefixes in turn and raises a screen
 * flag, loads the chat or steps back. For the two screens the query is first turned into a title
 * bar configuration, which the root view needs once the flag is up. The link titles and the
 * refusal texts rest on the same prefixes, so a new link has to be added to all three functions.
 */
#include "TwkSchemeHandler.h"

#include "AppServices.h"
#include "TarnwickScreens/Components/MurmelWidget.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreenHeader.h"
#include "Utils/DownloadFileManager.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/Url.h"

namespace twk::app {

namespace {

// A text as the dictionary's printed form quotes it.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Escaping keeps a value from ending its own quotes in the log: a"b is printed as "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

constexpr const char* kInboxLink = "twk://notification-screen";
constexpr const char* kChatLink = "twk://vantly-murmel";
constexpr const char* kDownloadsLink = "twk://download-screen";
constexpr const char* kBackLink = "twk://go_back";

}  // namespace

std::optional<std::string> twkLinkTitle(const std::string& url) {
    if (url.starts_with(kInboxLink)) return "Notifications";
    if (url.starts_with(kChatLink)) return "Chat";
    if (url.starts_with(kDownloadsLink)) return "Downloads";
    if (url.starts_with(kBackLink)) return "Back";
    return std::nullopt;
}

TwkSchemeHandler& TwkSchemeHandler::shared() { return *appServices().twkSchemeHandler; }

TwkSchemeHandler::TwkSchemeHandler(std::function<void(platform::WebViewPort&)> loadChatWidget)
    : loadChatWidget_(loadChatWidget ? std::move(loadChatWidget) : &MurmelWidget::loadWidget) {}

// The outer optional tells whether the configuration was taken, the inner one whether there was
// any. A first call made before loading therefore fixes "no configuration" for this handler's
// lifetime.
const std::optional<core::TarnwickConfigData>& TwkSchemeHandler::appConfig() {
    if (!appConfig_) appConfig_ = core::TarnwickConfig::sharedConfig;
    return *appConfig_;
}

bool TwkSchemeHandler::downloadsEnabled() {
    const auto& config = appConfig();
    return config && config->downloadFileManager && config->downloadFileManager->enable.value_or(false);
}

void TwkSchemeHandler::handleTwkScheme(const std::string& url) {
    if (url.starts_with(kInboxLink)) {
        notificationScreenConfig = inboxScreenConfigFromParams(fetchQueryParamsFromUrl(url));
        showNotificationScreen.set(true);
        return;
    }
    if (url.starts_with(kChatLink)) {
        // The chat opens in the main web view; there is nothing to open it in before it exists.
        if (!core::TarnwickCore::webView) return;
        loadChatWidget_(*core::TarnwickCore::webView);
        return;
    }
    // With downloads off the link falls through to the last test, which it does not match, and
    // nothing happens.
    if (downloadsEnabled() && url.starts_with(kDownloadsLink)) {
        notificationScreenConfig = DownloadFileManager::getDownloadScreenConfigFromParams(fetchQueryParamsFromUrl(url));
        showDownloadScreen.set(true);
        return;
    }
    if (url.starts_with(kBackLink)) {
        const auto& webView = core::TarnwickCore::webView;
        if (webView && webView->canGoBack()) webView->goBack();
    }
}

std::optional<std::string> TwkSchemeHandler::refusal(const std::string& url) {
    // Tested ahead of the titles, because twkLinkTitle names the downloads link even while
    // downloads are switched off.
    if (url.starts_with(kDownloadsLink)) {
        if (downloadsEnabled()) return std::nullopt;
        return "of the app's own scheme for its downloads screen, which the configuration switches off";
    }
    if (twkLinkTitle(url)) return std::nullopt;
    return "of the app's own scheme that it has no screen for";
}

void installTwkSchemeHandler(AppServices& services) {
    services.engineHooks.handleTwkScheme = [](const std::string& url) {
        // The handler is looked up for each link, not at installation, so it only has to be in
        // appServices() before the first link arrives.
        TwkSchemeHandler::shared().handleTwkScheme(url);
    };
}

std::map<std::string, std::string> fetchQueryParamsFromUrl(const std::string& url) {
    std::map<std::string, std::string> params;
    if (url.size() > kMaxSchemeLinkLength) {
        platform::log("Query Parameters: link longer than " + std::to_string(kMaxSchemeLinkLength) +
                      " characters, query not read");
        return params;
    }
    std::string text;
    text.reserve(url.size());
    // A bare "#" would start the URL's fragment and cut the query there: "?c=#FFF&t=A" would lose
    // both the colour and t. As "%23" it stays inside the value.
    for (char c : url) {
        if (c == '#') text += "%23";
        else text += c;
    }
    const auto parsed = platform::Url::parse(text);
    if (!parsed || !parsed->query()) return params;
    for (const auto& item : parsed->queryItems()) {
        if (!item.value) continue;
        // The item's value is already decoded once, so "%2541" arrives as "%41" and becomes "A".
        // "100%25" arrives as "100%", which does not decode again and is kept as it is.
        params[item.name] = platform::percentDecode(*item.value).value_or(*item.value);
    }
    std::string printed;
    for (const auto& [name, value] : params)
        printed += (printed.empty() ? "" : ", ") + quoted(name) + ": " + quoted(value);
    // A query whose items all lack "=" leaves the map empty and is logged as "[:]"; otherwise the
    // pairs appear in name order, as the map sorts them.
    platform::log("Query Parameters: [" + (printed.empty() ? std::string(":") : printed) + "]");
    return params;
}

NotificationScreenConfig inboxScreenConfigFromParams(const std::map<std::string, std::string>& params) {
    return getNotificationConfigFromParams(params);
}

}  // namespace twk::app
