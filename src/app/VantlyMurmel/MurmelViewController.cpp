#include "VantlyMurmel/MurmelViewController.h"

#include <filesystem>

#include "AppServices.h"
#include "DocumentManager.h"
#include "Utils/DownloadFileManager.h"
#include "VantlyMurmel/ToastUtil.h"
#include "WebView/WebViewNavigationHandler.h"
#include "platform/Services.h"
#include "platform/WebNavigation.h"
#include "platform/WebViewPort.h"

namespace twk::app::murmel {

namespace fs = std::filesystem;

namespace {

// The content controller holds its handlers strongly; this one holds the
// screen weakly so that the screen and its web view can go away together.
class MessageForwarder final : public platform::ScriptMessageHandler {
public:
    explicit MessageForwarder(std::weak_ptr<MurmelViewController> screen) : screen_(std::move(screen)) {}
    void didReceiveScriptMessage(const platform::ScriptMessage& message) override {
        if (auto screen = screen_.lock()) screen->didReceiveScriptMessage(message);
    }

private:
    std::weak_ptr<MurmelViewController> screen_;
};

// A URL for a console line: no query or fragment, which may carry tokens.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

void saveAndShare(const platform::DownloadResponse& response, const std::string& fileUrl,
                  const std::weak_ptr<MurmelViewController>& weakScreen) {
    // On the loader's callback queue.
    if (response.error || !response.temporaryFile || response.statusCode != 200) {
        const std::string reason = response.error ? *response.error : "HTTP " + std::to_string(response.statusCode);
        logOnMainQueue("Chat download failed: " + reason + " (" + withoutQuery(fileUrl) + ")");
        return;
    }
    const auto documents = platform::services().folders->documentsDirectory();
    if (!documents) {
        logOnMainQueue("Chat download failed: no documents folder (" + withoutQuery(fileUrl) + ")");
        return;
    }
    // The server's name, made one plain name: it cannot climb out of the
    // documents folder. A file of that name is replaced; a folder is not (the
    // file then takes a free name beside it).
    const std::string name = outsideWorkingNames(*documents, safeFileName(response.suggestedFilename));
    const fs::path destination = *documents / name;
    std::error_code ec;
    const auto status = fs::symlink_status(destination, ec);
    if (!ec && fs::exists(status) && !fs::is_directory(status)) fs::remove(destination, ec);
    std::string error;
    const auto written = moveToFreeName(*response.temporaryFile, *documents, name, error);
    if (!written) {
        logOnMainQueue("Chat download failed: " + error + " (" + withoutQuery(fileUrl) + ")");
        return;
    }
    platform::mainQueue().async([file = *written, weakScreen] {
        auto screen = weakScreen.lock();
        if (!screen || !screen->isPresented()) return;
        platform::ShareSheet sheet;
        sheet.items = {{platform::ShareItem::Kind::file, file.string()}};
        platform::services().presenter->presentShareSheet(platform::PresentationHost::keyWindowTop, std::move(sheet),
                                                          true);
    });
}

}  // namespace

// --- the window ---------------------------------------------------------------

std::shared_ptr<MurmelWindow> MurmelWindow::key() { return appServices().murmelKeyWindow.lock(); }

void MurmelWindow::makeKey(const std::shared_ptr<MurmelWindow>& window) { appServices().murmelKeyWindow = window; }

ui::Node MurmelWindowOverlay::body(ui::Context& context) const {
    if (!args.window) return ui::Empty();
    const auto& window = context.observe(*args.window);
    const auto& screen = window.presented.get();
    ui::Node chat = ui::Empty();
    if (screen && screen->webView()) {
        chat = ui::ZStack(ui::ColorView(ui::colors::white).ignoresSafeArea(ui::allEdges),
                          ui::PlatformView("WebView", screen->webView())
                              .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
                              .ignoresSafeArea({ui::Edge::bottom, ui::Edge::leading, ui::Edge::trailing})
                              .accessibilityId(kMurmelWebViewId))
                   .accessibilityId(kMurmelScreenId)
                   // The screen has no close control: the exit command leaves it
                   // as the page's "BACK" does.
                   .onExitCommand([weak = std::weak_ptr<MurmelViewController>(screen)] {
                       if (auto chat = weak.lock()) chat->backButtonTapped();
                   });
    }
    return ui::ZStack(
        std::move(chat),
        ui::ZStack({.alignment = ui::Alignment::bottom},
                   ui::ForEach(
                       window.toasts.get(), [](const MurmelWindow::ToastItem& t) { return t.id; }, chatToastBox))
            .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity, .alignment = ui::Alignment::bottom})
            .ignoresSafeArea(ui::allEdges));
}

// --- the link policy ----------------------------------------------------------

bool isWebAddress(const std::string& url) { return platform::isWebAddressText(url); }

LinkDecision chatLinkDecision(platform::NavigationType type, const std::string& url) {
    if (type != platform::NavigationType::linkActivated) return LinkDecision::allowInPlace;
    if (url.find(kDownloadMarker) != std::string::npos) return LinkDecision::download;
    return isWebAddress(url) ? LinkDecision::openInBrowser : LinkDecision::drop;
}

std::string downloadFileUrl(const std::string& linkUrl) {
    std::string out = linkUrl;
    const std::string marker = kDownloadMarkerParameter;
    for (auto at = out.find(marker); at != std::string::npos; at = out.find(marker, at)) out.erase(at, marker.size());
    return out;
}

// --- the screen ---------------------------------------------------------------

MurmelViewController::MurmelViewController(std::string url, WebViewCallback onWebViewCreated)
    : url_(std::move(url)), onWebViewCreated_(std::move(onWebViewCreated)) {}

std::shared_ptr<MurmelViewController> MurmelViewController::make(std::string url, WebViewCallback onWebViewCreated) {
    std::shared_ptr<MurmelViewController> screen(new MurmelViewController(std::move(url), std::move(onWebViewCreated)));
    // The configuration's content controller is the web view's own (copies
    // share it), so the page's handler is there from the first document on.
    screen->webViewConfiguration_.userContentController->add(std::make_shared<MessageForwarder>(screen),
                                                             kMurmelInterface);
    auto webView = platform::services().webViews->makeWebView(screen->webViewConfiguration_);
    if (webView) {
        webView->setNavigationDelegate(screen);
        // A text that is no web page's address leaves the web view without a page.
        if (isWebAddress(screen->url_)) webView->load(platform::UrlRequest{.url = screen->url_});
        else platform::log("Chat page address is not a URL; the chat stays empty");
    }
    screen->webView_ = webView;
    if (screen->onWebViewCreated_) screen->onWebViewCreated_(webView);
    return screen;
}

void MurmelViewController::loadView() {
    if (viewLoaded_) return;
    viewLoaded_ = true;
    if (onWebViewCreated_) onWebViewCreated_(webView_);
}

void MurmelViewController::present(bool) {
    auto window = MurmelWindow::key();
    if (!window) {
        platform::log("Chat screen not shown: no window");
        return;
    }
    // Shown already: the platform keeps the screen as it is.
    if (window->presented.get().get() == this) return;
    if (pageLost_) remakePage();
    loadView();
    window->presented = shared_from_this();
}

void MurmelViewController::webContentProcessDidTerminate(platform::WebViewPort& webView,
                                                         platform::WebProcessTermination) {
    if (&webView != webView_.get()) return;
    pageLost_ = true;
    if (isPresented() && restart_.mayRestart()) remakePage();
}

void MurmelViewController::remakePage() {
    pageLost_ = false;
    if (!webView_) return;
    // The page it showed, or the chat page when none had come yet.
    if (webView_->url()) webView_->reload();
    else if (isWebAddress(url_)) webView_->load(platform::UrlRequest{.url = url_});
}

bool MurmelViewController::isPresented() const {
    auto window = MurmelWindow::key();
    return window && window->presented.get().get() == this;
}

void MurmelViewController::backButtonTapped() {
    auto window = MurmelWindow::key();
    if (window && window->presented.get().get() == this) window->presented = nullptr;
}

bool MurmelViewController::openInCustomTab(const std::optional<std::string>& url) {
    if (!url) return false;
    // The in-app browser shows web addresses only; a mail, telephone, script
    // or custom-scheme link from the chat page goes nowhere.
    if (!isWebAddress(*url)) {
        platform::logOncePerSpell("Chat link not opened (not a web address)",
                                  "Chat link not opened (not a web address)");
        return false;
    }
    // The browser is shown over the chat screen: the chat page, loading in
    // the background from the start, raises nothing over another screen.
    if (!isPresented()) {
        platform::logOncePerSpell("Chat link not opened: the chat screen is not shown",
                                  "Chat link not opened: the chat screen is not shown");
        return false;
    }
    platform::services().presenter->presentInAppBrowser(platform::PresentationHost::keyWindowTop, *url, true);
    return true;
}

void MurmelViewController::decidePolicy(platform::WebViewPort& webView, const platform::NavigationAction& action,
                                        platform::NavigationDecisionHandler decisionHandler) {
    const std::string url = action.request.url.value_or("");
    const auto decision = chatLinkDecision(action.navigationType, url);
    if (decision == LinkDecision::allowInPlace) {
        decisionHandler(platform::NavigationActionPolicy::allow);
        return;
    }
    // The frame whose link it is. The chat page's own frames have every link
    // out of the chat view, whoever followed it. A frame of another origin (or
    // one the engine cannot name) has no download, which would have the app
    // fetch and save any file; and the in-app browser only for a link the
    // user followed, so that its script cannot raise a browser over the chat.
    const auto& asker = action.sourceFrame ? action.sourceFrame : action.targetFrame;
    const bool ownFrame = asker && platform::isMainFrameOrSameOrigin(*asker, webView);
    const auto foreign = [&] { return asker ? platform::originText(asker->securityOrigin) : std::string("unknown"); };
    switch (decision) {
        case LinkDecision::allowInPlace: break;
        case LinkDecision::download: {
            if (!ownFrame) {
                platform::logOncePerSpell(
                    "Chat download not started",
                    "Chat download not started: the link is in a frame of another origin (" + foreign() + ")");
                break;
            }
            showToast(kDownloadToast, kDownloadToastDuration);
            const std::string fileUrl = downloadFileUrl(url);
            // The request is the asking frame's, with the cookies a browser
            // would send from there.
            const std::string askingPage = asker->url ? *asker->url : webView.url().value_or("");
            // The file's address as the page wrote it; only a web address is fetched.
            if (isWebAddress(fileUrl)) DownloadManager().downloadFile(fileUrl, askingPage, shared_from_this());
            else platform::log("Chat download not started (not a web address)");
            break;
        }
        case LinkDecision::openInBrowser:
        case LinkDecision::drop:
            if (!ownFrame && !action.isUserGesture) {
                platform::logOncePerSpell(
                    "Chat link not opened: a script of a frame",
                    "Chat link not opened: a script of a frame of another origin (" + foreign() + ") followed it");
                break;
            }
            if (!action.mayGoOutside) {
                // Past the app's bound: held, with the chat's own notice on
                // the chat screen (the app's toast lies beneath it).
                if (!isPresented()) {
                    openInCustomTab(url);
                    break;
                }
                holdOutside(
                    webView, url, HeldBecause::pastBound, Requester::page, true,
                    [](const std::string& notice) { showToast(notice, kHeldNoticeDuration); }, kHeldNoticeDuration);
                break;
            }
            // Opened before the answer: the view counts what opened.
            if (openInCustomTab(url)) webView.openedOutside();
            break;
    }
    // A followed link never loads in the chat view.
    decisionHandler(platform::NavigationActionPolicy::cancel);
}

void MurmelViewController::didReceiveScriptMessage(const platform::ScriptMessage& message) {
    if (message.name != kMurmelInterface) return;
    // Only the chat page's own frames may close the chat or open a browser.
    if (!platform::isFromMainFrameOrSameOrigin(message)) return;
    if (!message.body.is_object()) return;
    const auto action = message.body.find("action");
    if (action == message.body.end() || !action->is_string()) return;
    if (*action == "BACK") {
        backButtonTapped();
    } else if (*action == "OPEN_IN_CUSTOM_TAB") {
        const auto url = message.body.find("url");
        if (url == message.body.end() || !url->is_string()) return;
        openInCustomTab(url->get<std::string>());
    }
}

// --- the download -------------------------------------------------------------

void DownloadManager::getCookies(const std::string& url, const std::string& askingPage,
                                 std::function<void(std::vector<platform::HttpCookie>)> completion) const {
    withApplicableCookies(url, askingPage, std::move(completion));
}

void DownloadManager::downloadFile(const std::string& fileUrl, const std::string& askingPage,
                                   const std::shared_ptr<MurmelViewController>& screen) const {
    std::weak_ptr<MurmelViewController> weakScreen = screen;
    // In the asking page's own queue of the loader, as the page's other downloads.
    const std::string queue = downloadQueueOf(askingPage);
    getCookies(fileUrl, askingPage, [fileUrl, weakScreen, queue](std::vector<platform::HttpCookie> cookies) {
        platform::DownloadRequest request{.url = fileUrl, .headers = {}, .cookies = std::move(cookies), .queue = queue};
        platform::services().urlLoader->download(std::move(request),
                                                 [fileUrl, weakScreen](const platform::DownloadResponse& response) {
                                                     saveAndShare(response, fileUrl, weakScreen);
                                                 });
    });
}

}  // namespace twk::app::murmel
