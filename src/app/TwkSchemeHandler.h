#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "TarnwickScreens/NotificationScreen/NotificationScreenHeader.h"
#include "core/TarnwickConfigData.h"
#include "platform/WebView.h"
#include "ui/Ui.h"

namespace twk::app {

struct AppServices;

// Links of the app's own scheme are commands to the native shell, never pages:
// this handler opens the inbox or the downloads screen (by raising a flag the
// root view watches, with the title bar the link's query describes), opens the
// chat, or steps the main web view back. One instance: TwkSchemeHandler::shared().
class TwkSchemeHandler : public ui::ObservableObject {
public:
    static TwkSchemeHandler& shared();

    // `loadChatWidget` opens the chat widget in the main web view; none: the
    // chat button's own way (MurmelWidget::loadWidget).
    explicit TwkSchemeHandler(std::function<void(platform::WebViewPort&)> loadChatWidget = {});

    // True asks the root view to show the inbox; only the root view lowers it.
    ui::Published<bool> showNotificationScreen{*this, false};
    // True asks the root view to show the downloads screen; only the root view lowers it.
    ui::Published<bool> showDownloadScreen{*this, false};
    // The title bar of the screen last asked for; set before its flag is raised.
    NotificationScreenConfig notificationScreenConfig{"#FFFFFF", "#000000", "Notifications"};

    // Acts on one link by its case-sensitive prefix: "twk://notification-screen",
    // "twk://vantly-murmel", "twk://download-screen" (only while downloads are
    // switched on), "twk://go_back"; any other text does nothing.
    void handleTwkScheme(const std::string& url);

    // Why handleTwkScheme leaves `url` without effect whatever the app is
    // showing, as the end of "a URL ...": no prefix it acts on, or the
    // downloads link with downloads switched off. None for a link it acts on.
    std::optional<std::string> refusal(const std::string& url);

private:
    const std::optional<core::TarnwickConfigData>& appConfig();
    bool downloadsEnabled();
    std::function<void(platform::WebViewPort&)> loadChatWidget_;
    // The configuration as it was on first use (loaded by then at launch).
    std::optional<std::optional<core::TarnwickConfigData>> appConfig_;
};

// What a link of the app's own scheme does, in a word a person (or a screen
// reader) understands: "Notifications", "Chat", "Downloads" or "Back", by the
// same prefixes the handler acts on; none for any other text.
std::optional<std::string> twkLinkTitle(const std::string& url);

// Makes the app scheme's links from the web engine go to the shared handler.
void installTwkSchemeHandler(AppServices& services);

// Links longer than this are not read for a query (they come from pages and
// from outside the app).
inline constexpr std::size_t kMaxSchemeLinkLength = 8192;

// The query of a link as name to value: "#" is read as part of a value (so a
// colour survives), items without "=" are skipped, values are percent-decoded
// twice where the second decoding succeeds, a later item replaces an earlier
// one of the same name. Empty when the link has no query or does not parse.
// Writes "Query Parameters: [...]" when it read a query.
std::map<std::string, std::string> fetchQueryParamsFromUrl(const std::string& url);

// The inbox's title bar for a link's query: the configured status-bar colour
// (else "#FFFFFF"), "#111111" and "Notifications", each replaced by a query key
// that is present, also when empty.
NotificationScreenConfig inboxScreenConfigFromParams(const std::map<std::string, std::string>& params);

}  // namespace twk::app
