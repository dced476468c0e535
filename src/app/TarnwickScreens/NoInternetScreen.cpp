/*
 * Builds the offline screen and the small helpers around it, which read the shared configuration
 * and fall back to fixed values where a part of it is absent. The screen's body lays out the first
 * offline page, a retry button and a downloads button. The retry tap and the return of
 * connectivity both end in one guarded dismissal. The downloads tap takes a longer path: the
 * configured texts are written into a link by offlineDownloadsLink, read back by queryParamsOfLink
 * and laid over a default title bar, which goes to the owner's showDownloadScreen.
 */
#include "TarnwickScreens/NoInternetScreen.h"

#include "AppServices.h"
#include "CommonUIComponents/ButtonWithText.h"
#include "TarnwickScreens/OnBoardingScreen/Components/ActionButtons.h"
#include "TarnwickScreens/OnBoardingScreen/Components/PageView.h"
#include "TarnwickScreens/StartupScreenLayers.h"
#include "core/TarnwickCore.h"
#include "platform/MainQueue.h"
#include "platform/Services.h"
#include "platform/values/Url.h"

namespace twk::app {

// Serves as the default of Args::bgColor, so it is evaluated when an Args is made without a
// colour; a configuration loaded after that does not change the Args.
std::string defaultNoInternetBgColor() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    if (config && config->noInternetData && config->noInternetData->bgColor) return *config->noInternetData->bgColor;
    return "#FFFFFF";
}

// Returns a copy, so the caller holds nothing that points into the shared configuration. A missing
// configuration, page list or element list and an empty page list all give the same empty result.
std::vector<core::Element> firstOfflinePageElements() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    if (!config || !config->noInternetData || !config->noInternetData->pages) return {};
    const auto& pages = *config->noInternetData->pages;
    if (pages.empty() || !pages.front().elements) return {};
    return *pages.front().elements;
}

void showNoInternetToast() {
    // The configuration is looked up inside the queued task, not on the calling thread, so the
    // answer is the one that holds when the toast is due.
    platform::mainQueue().async([] {
        if (!firstOfflinePageElements().empty()) return;
        toastService().show(kNoInternetToastMessage);
    });
}

namespace {

// Works byte by byte on UTF-8: a space becomes "%20" and "é" (C3 A9) becomes "%C3%A9". "&", "="
// and "%" are encoded too, so a configured title cannot split the query or pass for an escape. "#"
// stays as it is and is left to queryParamsOfLink.
std::string percentEncodedKeepingHash(const std::string& value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: as a negative signed char, c >> 4 would index before the start of
    // the hex table.
    for (unsigned char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '#';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string offlineDownloadsLink(const std::optional<core::DownloadFileManager>& data) {
    // Takes a pointer to the member to read, so one lambda serves all three fields. The fallback
    // is used when the whole data or just that member is absent, and goes through the same
    // encoding.
    const auto field = [&](const std::optional<std::string> core::DownloadFileManager::*member, const char* fallback) {
        return percentEncodedKeepingHash(data && (*data).*member ? *((*data).*member) : std::string(fallback));
    };
    return "twk://download-screen?title=" + field(&core::DownloadFileManager::title, "Downloads") +
           "&titleBarContentColor=" + field(&core::DownloadFileManager::titleBarContentColor, "#ffffff") +
           "&titleBarBgColor=" + field(&core::DownloadFileManager::titleBarBgColor, "#ff745c");
}

std::map<std::string, std::string> queryParamsOfLink(const std::string& url) {
    std::string text;
    // A bare "#" would start the URL's fragment and end the query there: with the default colours,
    // everything from "#ffffff" on would be lost, the background colour included. As "%23ffffff"
    // it stays in the query and decodes back to "#ffffff".
    for (char c : url) text += c == '#' ? std::string("%23") : std::string(1, c);
    std::map<std::string, std::string> params;
    const auto parsed = platform::Url::parse(text);
    if (!parsed) return params;
    // When a name occurs twice, the later value replaces the earlier one.
    for (const auto& item : parsed->queryItems())
        if (item.value) params.insert_or_assign(item.name, *item.value);
    return params;
}

namespace {

// The downloads title bar from the link's keys; a key that is missing keeps
// the inbox title bar's default.
NotificationScreenConfig downloadsTitleBar(const std::map<std::string, std::string>& params) {
    const auto& config = core::TarnwickConfig::sharedConfig;
    NotificationScreenConfig bar{config && config->statusBarColor ? *config->statusBarColor : "#FFFFFF", "#111111",
                                 "Notifications"};
    // A link from offlineDownloadsLink names all three keys, so the defaults above show up when
    // the link does not parse and the map is empty.
    if (auto it = params.find("titleBarBgColor"); it != params.end()) bar.titleBarBgColor = it->second;
    if (auto it = params.find("titleBarContentColor"); it != params.end()) bar.titleBarContentColor = it->second;
    if (auto it = params.find("title"); it != params.end()) bar.title = it->second;
    return bar;
}

}  // namespace

ui::Node NoInternetScreen::body(ui::Context& cx) const {
    auto bgColor = cx.state("bgColor", args.bgColor);
    auto dismissed = cx.state("dismissed", false);
    const auto connectivity = connectivityStatus(cx, args.networkManagerService);
    // Without a status this stays false, and then neither the change handler nor the retry button
    // closes the screen.
    const bool connected = connectivity && connectivity->isConnected.get();
    const double width = cx.geometry().size.width;
    const double height = cx.geometry().size.height;

    // The owner is asked once to close the screen, whichever way comes first.
    auto dismissOnce = [dismissed, onDismiss = args.onDismiss] {
        // The flag is set before the owner is called, so a second call that arrives while
        // onDismiss is still running returns here.
        if (dismissed.get()) return;
        dismissed.set(true);
        if (onDismiss) onDismiss();
    };

    // This pointer and `retry` below point into args. They are used only while the body is being
    // built and are not captured by the button actions.
    const core::Page* firstPage =
        args.noInternetData && args.noInternetData->pages && !args.noInternetData->pages->empty()
            ? &args.noInternetData->pages->front()
            : nullptr;
    ui::Node elements = firstPage && firstPage->elements
                            ? ui::Group(pageElementNodes(*firstPage->elements, /*padText=*/false))
                            : ui::Empty();

    // Only the first action button counts: if it has no text there is no retry button, even when a
    // later one has a text.
    const core::ButtonData* retry = args.noInternetData && args.noInternetData->actionButtons &&
                                            !args.noInternetData->actionButtons->empty() &&
                                            args.noInternetData->actionButtons->front().text
                                        ? &args.noInternetData->actionButtons->front()
                                        : nullptr;
    ui::Node retryButton = ui::Empty();
    if (retry) {
        retryButton = ui::Node(ButtonWithText(buttonArgs(*retry, width,
                                                         [connectivity, dismissOnce] {
                                                             // The status is read at the time of the tap. While
                                                             // offline the tap does nothing and the screen stays;
                                                             // once online the page is reloaded first and the
                                                             // screen closed after that, also when there is no
                                                             // web view to reload.
                                                             if (!connectivity || !connectivity->isConnected.get())
                                                                 return;
                                                             if (core::TarnwickCore::webView)
                                                                 core::TarnwickCore::webView->reload();
                                                             dismissOnce();
                                                         })))
                          .padding()
                          .accessibilityId(kRetryButtonId);
    }

    ui::Node downloadsButton = ui::Empty();
    const auto& downloads = args.downloadScreenData;
    if (downloads && downloads->enable.value_or(false)) {
        downloadsButton =
            ui::Node(ButtonWithText({.text = downloads->downloadButtonText.value_or("Open Offline Downloads"),
                                     .textColor = downloads->textColor.value_or("#ffffff"),
                                     .roundedCornerPercent = downloads->roundedCornerPercent.value_or(8),
                                     .btnBGColor = downloads->btnBgColor.value_or("#0671D2"),
                                     .borderColor = downloads->borderColor.value_or("#0671D2"),
                                     .borderWidth = downloads->borderWidth.value_or(4),
                                     .screenWidth = width,
                                     .action =
                                         [downloads, show = args.showDownloadScreen] {
                                             // The bar is worked out at the tap from the action's
                                             // own copy of the data. A title "My Files" travels as
                                             // "My%20Files" and comes back as "My Files"; an
                                             // absent one arrives as "Downloads".
                                             const auto bar =
                                                 downloadsTitleBar(queryParamsOfLink(offlineDownloadsLink(downloads)));
                                             if (show) show(bar);
                                             else platform::logUnavailable("showDownloadScreen");
                                         }}))
                .padding({ui::Edge::leading, ui::Edge::trailing, ui::Edge::bottom}, 20)
                .accessibilityId(kOfflineDownloadsButtonId);
    }

    ui::Node column =
        ui::VStack({.alignment = ui::HorizontalAlignment::center, .spacing = 15}, std::move(elements),
                   std::move(retryButton), std::move(downloadsButton))
            .padding(ui::Edge::top, pageTopMargin(firstPage ? firstPage->topMarginPercent : std::nullopt, height))
            .accessibilityId(kOfflineContentId);

    std::vector<ui::Node> content;
    content.push_back(std::move(column));
    return startupScreenLayers({.isStatusBarHidden = args.isStatusBarHidden,
                                .showBottomNotchBar = args.showBottomNotchBar,
                                .ignoredEdges = args.ignoredEdges},
                               bgColor, std::move(content))
        .onChange(connected, [dismissOnce](bool now) {
            // Going offline also changes the value, and must not close the screen.
            if (now) dismissOnce();
        });
}

}  // namespace twk::app
