#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WebView/WebProcessRestart.h"
#include "platform/UrlLoader.h"
#include "platform/WebView.h"
#include "ui/Ui.h"

namespace twk::app::murmel {

class MurmelViewController;

// The script message handler of the chat page.
inline constexpr const char* kMurmelInterface = "MurmelInterface";
// The marker of a download link and what is cut from it.
inline constexpr const char* kDownloadMarker = "download=true";
inline constexpr const char* kDownloadMarkerParameter = "&download=true";
inline constexpr const char* kDownloadToast = "File Downloading...";
inline constexpr double kDownloadToastDuration = 3.0;
// How long the chat screen shows the notice of a link held past the app's bound.
inline constexpr double kHeldNoticeDuration = 3.0;

// Accessibility ids of the chat screen.
inline constexpr const char* kMurmelScreenId = "murmelScreen";
inline constexpr const char* kMurmelWebViewId = "murmelWebView";

// The window the chat component draws in, over the whole app: the chat screen
// when it is presented, and the chat toasts above everything. The app makes
// one, makes it key (the key window is an app service, held weakly) and draws
// it with MurmelWindowOverlay above its screens; without a key window nothing
// of the chat shows. Main thread only.
class MurmelWindow : public ui::ObservableObject {
public:
    struct ToastItem {
        std::uint64_t id = 0;
        std::string message{};
        double alpha = 1;
        double duration = 0;  // of the fade
    };

    // The key window; none when no window is key (or it went away).
    static std::shared_ptr<MurmelWindow> key();
    // Makes `window` the key window (held weakly); none clears it.
    static void makeKey(const std::shared_ptr<MurmelWindow>& window);

    ui::Published<std::shared_ptr<MurmelViewController>> presented{*this};
    ui::Published<std::vector<ToastItem>> toasts{*this};
    std::uint64_t nextToastId = 1;
};

// Draws a MurmelWindow: the presented chat screen over the whole area (white
// behind the top safe area, the page from there to the bottom edge), then the
// chat toasts.
struct MurmelWindowOverlay : ui::View {
    struct Args {
        std::shared_ptr<MurmelWindow> window{};
    };
    explicit MurmelWindowOverlay(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// What the link policy does with a navigation.
enum class LinkDecision { allowInPlace, download, openInBrowser, drop };

// The chat screen's rule for one navigation: anything but a followed link
// loads in place; a followed link containing "download=true" is downloaded;
// another followed http or https link opens in the in-app browser; any other
// followed link (mail, telephone, script, custom schemes) is dropped. A link
// leaves the chat view whoever followed it, the user or the chat page's own
// script: the chat page stays where it is. Which frame may have it so is the
// screen's decision (decidePolicy).
LinkDecision chatLinkDecision(platform::NavigationType type, const std::string& url);
// The file URL of a download link: every "&download=true" removed.
std::string downloadFileUrl(const std::string& linkUrl);
// Whether the in-app browser may show `url`: an http or https address with a
// host, taken as the site or sender wrote it (platform::isWebAddressText).
bool isWebAddress(const std::string& url);

// The chat screen: one web view showing the chat page, made at launch and
// loading from then on, shown full screen by the facade. The page closes it
// with the message {"action":"BACK"} and opens a web address in the in-app
// browser with {"action":"OPEN_IN_CUSTOM_TAB","url":...}; only the chat page's
// own frames are heard. A link followed in the chat page leaves the chat view
// by chatLinkDecision, from the chat page's own frames (the main frame and
// frames of its origin) whether the user or a script followed it. A frame of
// another origin inside the chat page downloads nothing, and opens the in-app
// browser only for a link the user followed; a script's link there goes
// nowhere. Main thread only.
class MurmelViewController final : public platform::NavigationDelegate,
                                   public std::enable_shared_from_this<MurmelViewController> {
public:
    using WebViewCallback = std::function<void(const std::shared_ptr<platform::WebViewPort>&)>;

    // Makes the web view, registers the page's message handler, starts
    // loading `url` (none when it is no web address) and calls `onWebViewCreated`.
    static std::shared_ptr<MurmelViewController> make(std::string url, WebViewCallback onWebViewCreated);

    // Presents the screen in the key window, replacing nothing: a screen
    // already shown stays as it is.
    void present(bool animated);
    // The page's "BACK": the screen leaves the key window.
    void backButtonTapped();
    // Whether the screen is in the key window now.
    bool isPresented() const;
    // The view: built at the first presentation, kept after.
    void loadView();
    bool viewLoaded() const { return viewLoaded_; }

    // The in-app browser over the chat screen, for web addresses only, and
    // only while the chat screen is shown; true when it was presented.
    bool openInCustomTab(const std::optional<std::string>& url);

    void decidePolicy(platform::WebViewPort& webView, const platform::NavigationAction& action,
                      platform::NavigationDecisionHandler decisionHandler) override;
    // The chat page's process ended (it is the app page's too, so both go):
    // the page is made again when the screen is next presented, or at once
    // when it is on show (at most once in kWebProcessRestartWindowSeconds).
    void webContentProcessDidTerminate(platform::WebViewPort& webView, platform::WebProcessTermination reason) override;
    void didReceiveScriptMessage(const platform::ScriptMessage& message);

    const std::shared_ptr<platform::WebViewPort>& webView() const { return webView_; }
    const std::string& url() const { return url_; }

private:
    MurmelViewController(std::string url, WebViewCallback onWebViewCreated);
    // Loads the chat page again after its process ended.
    void remakePage();

    std::string url_;
    WebViewCallback onWebViewCreated_;
    platform::WebViewConfiguration webViewConfiguration_;
    std::shared_ptr<platform::WebViewPort> webView_;
    bool viewLoaded_ = false;
    bool pageLost_ = false;
    WebProcessRestart restart_;
};

// Downloads a tapped file link of the chat page into the documents folder,
// and offers the file in the share sheet over the chat screen. The download
// is a request of the page that asked for it (the chat page, or its frame of
// the same origin), and carries the cookies of the web views' store that a
// browser sends with such a request: those for the file when it is of the
// page's own site, none when it is another site's. Stateless; one per link.
class DownloadManager {
public:
    // Returns at once. `askingPage` is the URL (or origin) of the page whose
    // link it was. Only an answer of HTTP 200 is saved, under the server's
    // name made safe (it cannot leave the documents folder); a file of that
    // name is replaced, a folder never. A failure writes one console line
    // ("Chat download failed: ..."). The share sheet shows only for a file
    // written, and only while `screen` is still presented.
    void downloadFile(const std::string& fileUrl, const std::string& askingPage,
                      const std::shared_ptr<MurmelViewController>& screen) const;
    // The cookies of the store that a browser sends with a request for `url`
    // that the page at `askingPage` makes; `completion` runs once on the main
    // queue.
    void getCookies(const std::string& url, const std::string& askingPage,
                    std::function<void(std::vector<platform::HttpCookie>)> completion) const;
};

}  // namespace twk::app::murmel
