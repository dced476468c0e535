#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Console.h"
#include "platform/UrlLoader.h"
#include "platform/WebView.h"
#include "platform/WebViewBase.h"
#include "platform/desktop/GObjectPtr.h"
#include "platform/desktop/web/NavigationFrames.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GdkTexture GdkTexture;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitNavigationPolicyDecision WebKitNavigationPolicyDecision;
typedef struct _WebKitResponsePolicyDecision WebKitResponsePolicyDecision;
typedef struct _WebKitScriptDialog WebKitScriptDialog;
typedef struct _WebKitAuthenticationRequest WebKitAuthenticationRequest;
typedef struct _WebKitPermissionRequest WebKitPermissionRequest;
typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _GCancellable GCancellable;
typedef struct _GtkShortcutController GtkShortcutController;

namespace twk::platform::desktop {

class ContentBridge;
struct WebEngineShared;

// A cookie of the web views' store, as the engine keeps it.
using WebCookie = platform::HttpCookie;

// The web view port on WebKitGTK 6. Everything runs on the GLib main loop of
// the thread that made the factory; completions handed to delegates may be
// answered from any thread and are applied on that loop.
//
// Page messages: the page keeps window.webkit.messageHandlers.<name>.postMessage;
// a script of the adapter's own world forwards each message with its frame
// (main or not) and origin, which the page cannot forge (see WebViewScripts.h).
// The frame of a navigation decision is guessed (see NavigationFrames.h): the
// engine does not report it.
class GtkWebView final : public WebViewBase {
public:
    // `relatedTo`: the opener of a page's window request. Otherwise
    // `processAnchor`: the blank engine view whose web process this one
    // shares, with its own content and settings.
    GtkWebView(std::shared_ptr<WebEngineShared> shared, std::shared_ptr<ContentBridge> bridge,
               WebViewConfiguration configuration, GtkWebView* relatedTo, WebKitWebView* processAnchor);
    ~GtkWebView() override;
    GtkWebView(const GtkWebView&) = delete;
    GtkWebView& operator=(const GtkWebView&) = delete;

    // --- the port ----------------------------------------------------------
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion = nullptr) override;
    std::optional<std::string> url() const override;
    double estimatedProgress() const override;
    std::optional<LoadFailure> lastLoadFailure() const override { return lastFailure_; }
    void setPreferences(const WebPreferences& preferences) override;
    void setCustomUserAgent(std::optional<std::string> agent) override;
    void reload() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    void setAllowsBackForwardNavigationGestures(bool allowed) override;
    void setResizesWithContainer(bool resizes) override;
    void openedOutside() override;
    bool isOnScreen() const override;
    std::uint64_t userPresses() const override;
    // (setBounces: Linux has no elastic over-scroll to switch off; the value is kept only.)
    // No pull gesture on a desktop: the control fires on F5 and Ctrl+R.
    std::shared_ptr<RefreshControl> addRefreshControl(const RefreshControlStyle& style,
                                                      std::function<void(RefreshControl&)> onRefresh) override;

    // --- the desktop side --------------------------------------------------
    // The widget to put in a window or container (the WebKitWebView).
    GtkWidget* widget() const;
    WebKitWebView* webKitView() const { return view_.get(); }
    // Loads a document from text; relative URLs resolve against `baseUrl`.
    void loadHtml(const std::string& html, const std::optional<std::string>& baseUrl = std::nullopt);
    std::optional<std::string> title() const;
    // Called after the page title changed.
    void setTitleObserver(std::function<void(GtkWebView&)> observer) { titleObserver_ = std::move(observer); }
    // The cookies the engine would send with a request for `url`; `completion`
    // runs once on the main loop, never inside the call.
    void cookies(const std::string& url, std::function<void(std::vector<WebCookie>)> completion);
    // The visible part of the page as an image (none on failure).
    void snapshot(std::function<void(GdkTexture*)> completion);
    // The visible part of the page saved as PNG; true when written.
    void saveSnapshotPng(const std::filesystem::path& file, std::function<void(bool)> completion);
    // The system print dialog for the page; nothing once the app is ending.
    void print(GtkWindow* parent);
    // The app is ending (a signal asked it to): no print dialog opens from
    // now on. Such a dialog runs a loop of its own that holds the app's loop
    // under it until the user answers, so a page that asks again and again
    // would keep the app up.
    static void stopPrintDialogs();
    // Prints the page into a PDF file without a dialog; the error text, or none.
    void printToPdf(const std::filesystem::path& file, std::function<void(std::optional<std::string>)> completion);
    // Whether this view was made for a window that a page opened.
    bool isPopup() const { return popup_; }

    // The adapter's plumbing (called by the content bridge).
    NavigationFrames& frames() { return frames_; }
    void pageApiNamesChanged(const std::string& script);

private:
    void loadRequest(const UrlRequest& request) override;
    friend struct GtkWebViewSignals;
    friend class DesktopWebViewFactory;
    // A navigation the app asked for and whose decision has not come yet.
    struct AppNavigation {
        std::string url;
        int type = 0;
    };
    void markAppNavigation(std::string expectedUrl, int navigationType);
    std::optional<AppNavigation> takeAppNavigation(const std::string& url, int navigationType);
    // The answer to the main frame's load: held and decided by the delegate
    // (true) when neither the load nor a navigation of its URL was allowed
    // as the main frame's, or while the load's decision is under way.
    bool decideMainFrameResponse(WebKitResponsePolicyDecision* response);
    // A main-frame load of `url` not allowed as the main frame's is decided
    // by the delegate as one; its answer for the document (`response`), if
    // it came, waits for the decision.
    struct MainLoadDecision {
        unsigned load = 0;  // the number of the load decided
        std::string url;
        std::optional<NavigationActionPolicy> answer;
        // The answer for the load's document, when it came before the decision.
        GObjectPtr<WebKitPolicyDecision> held;
        // The load failed before the decision (no server, or none that answers).
        bool failed = false;
    };
    // `ofPageLoad`: a redirect that continues a load the page itself or the
    // user started, which the bound leaves alone.
    void decideMainLoad(const std::string& url, bool byUser, WebKitResponsePolicyDecision* response,
                        bool ofPageLoad = false);
    // The first word of the main frame's load that names its address: one
    // that was not allowed as the main frame's is decided as one, whether or
    // not a server ever answers; true when `response` waits for the decision.
    bool checkMainLoad(const std::string& url, WebKitResponsePolicyDecision* response);
    // What a delegate's decision of a navigation or a window request did:
    // set while the delegate is asked (openedOutside).
    struct Opening {
        bool opened = false;
    };
    // Asks the delegate by `ask`, noting whether it opened the address outside.
    template <class Fn>
    void askDelegate(const std::shared_ptr<Opening>& opening, Fn&& ask) {
        auto previous = std::exchange(deciding_, opening);
        ask();
        deciding_ = std::move(previous);
    }
    // Right after the delegate decided, in the same turn: an opening outside
    // for a frame without the user is counted against the app's bound; one
    // with the user's press (outside or a window of the app) spends it.
    void countOpening(const Opening& opening, bool bounded, bool byUser);
    // The main frame asked, for sure (its own call report or link, or a page
    // without frames), in a window no frame opened: the site's own request,
    // which is neither bounded nor held and takes no press.
    bool mainFrameAsked(const NavigationFrames::Guess& guess) const;
    // The engine's or a hint's word that the user started a navigation holds
    // for one opening outside per press: false once the press opened one.
    bool gestureStands(bool engineSays);
    // Started by a frame (or the page's own script) without the user; in a
    // window a frame opened without the user, anything not the user's.
    bool startedByFrame(const NavigationFrames::Guess& guess) const;
    NavigationAction navigationAction(WebKitNavigationAction* action, bool newWindow,
                                      const NavigationFrames::Guess& guess) const;
    void decide(WebKitPolicyDecision* decision, int type);
    GtkWidget* createPopup(WebKitNavigationAction* action);
    bool runDialog(WebKitScriptDialog* dialog);
    bool authenticate(WebKitAuthenticationRequest* request);
    // A login prompt for the main frame's load can come before the engine
    // reports that load's start; the start then drops the prompt's challenge
    // (as it drops any earlier load's) and the load ends cancelled, blank.
    // The user's answer to that prompt, once given, is given to the same
    // server's challenge as the address is loaded again.
    struct LostLogin {
        unsigned load = 0;  // the load that started as the challenge was dropped
        std::string host, realm;
        int port = 0;
        std::optional<std::string> url;  // set once that load ended cancelled
        std::optional<std::pair<AuthChallengeDisposition, std::optional<Credential>>> answer;
    };
    void loginLost(unsigned load, std::string host, int port, std::string realm);
    void loadAgainForLostLogin();
    // Each navigation the engine asks about, with its method, so that a load
    // whose login was dropped is loaded again only when it was a GET: a POST
    // sent again as a GET would lose its fields.
    void noteNavigationMethod(WebKitNavigationPolicyDecision* decision);
    bool askedAsGet(const std::string& url) const;
    bool requestPermission(WebKitPermissionRequest* request);
    void loadChanged(int event);
    void loadingChanged();
    void processTerminated(int reason);
    void fireRefresh();

    std::shared_ptr<WebEngineShared> shared_;
    std::shared_ptr<ContentBridge> bridge_;
    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<WebKitSettings> settings_;
    GObjectPtr<GCancellable> cancellable_;
    bool popup_ = false;
    WebKitWebView* openerView_ = nullptr;  // only compared: the opener may be gone
    // A window that a frame (or the page's own script in a page with frames)
    // opened, pressed by the user or not.
    bool openedByFrame_ = false;
    std::function<void(GtkWebView&)> titleObserver_;
    NavigationFrames frames_;
    std::shared_ptr<Opening> deciding_;
    bool loadFailed_ = false;
    std::optional<LoadFailure> lastFailure_;
    // The main frame's load has started and has neither committed nor ended;
    // the address it started with.
    bool provisionalLoad_ = false;
    std::string provisionalUrl_;
    // The address of a first load lost with its web process, until the next load.
    std::optional<std::string> lostLoadUrl_;
    // The main frame's load was refused by the delegate: its end is no failure.
    bool stoppedForDecision_ = false;
    // The number of the main frame's latest load, and the decision of a load
    // that was not allowed as the main frame's.
    unsigned mainLoad_ = 0;
    std::shared_ptr<MainLoadDecision> mainDecision_;
    // A dropped login waiting for its load's end and the user's answer; then
    // the answer waiting for the challenge of the load requested anew.
    std::shared_ptr<LostLogin> lostLogin_;
    std::shared_ptr<LostLogin> replayedLogin_;
    // The latest navigations asked about (any frame's, since the engine does
    // not say whose), newest last, and whether each was a GET.
    struct AskedNavigation {
        std::string url;
        bool get = false;
    };
    static constexpr std::size_t kAskedNavigationsKept = 16;
    static constexpr std::size_t kMaxAskedNavigationBytes = 32768;
    std::deque<AskedNavigation> askedNavigations_;
    // The main frame's load started, and its address is not checked yet.
    bool loadUnchecked_ = false;
    std::optional<AppNavigation> appNavigation_;
    // The URL and frame of the latest allowed new-window navigation, until the
    // engine asks for its window.
    std::optional<std::pair<std::string, NavigationFrames::Guess>> windowGuess_;
    class DesktopRefreshControl;
    std::shared_ptr<DesktopRefreshControl> refreshControl_;
    GtkShortcutController* shortcuts_ = nullptr;
    // Counts the user's presses in the view, for one opening outside per press.
    GtkEventController* presses_ = nullptr;
};

// A page's dialog text as the app shows it: at most kMaxDialogTextBytes of
// UTF-8 in at most kMaxDialogTextLines lines, a cut text ending in "…". A
// dialog taller or longer than that would not fit on a screen anyway.
inline constexpr std::size_t kMaxDialogTextBytes = 3000;
inline constexpr std::size_t kMaxDialogTextLines = 30;
std::string shownDialogText(const char* text);

// The cookie store's file (SQLite) in a factory's data folder.
inline constexpr const char* kCookieDatabase = "cookies.sqlite";

// Makes GtkWebViews. Every view of one factory shares one network session
// (cookies, credentials, cache) and, per user content controller, one
// WebKitUserContentManager. A configuration naming a related web view (the one
// offered for a page's window request) makes a view that the engine ties to
// that opener: same process and user content; only such a view can be the
// answer to the window request. The other views share one web process too:
// each extra process costs some 170 MB, and they all show the app's pages.
// They are tied to a blank engine view the factory keeps, which never loads
// anything: the engine keeps a new view's first load in the process of a
// related view that shows no page, whatever site it loads and whenever.
// Tied to a view that shows a page, a first load of another site gets a
// process of its own as soon as that process has shown a page.
class DesktopWebViewFactory final : public WebViewFactory {
public:
    // Makes the "at-spi" folder of the user's runtime folder when it is
    // missing, before the engine starts a process: its sandbox reaches the
    // accessibility bus through that folder and aborts the whole app when the
    // bus's address points into it but the folder is gone. Without
    // XDG_RUNTIME_DIR the runtime folder is the cache folder, and a session
    // bus started with the display outlives it once the user clears the
    // cache. With the folder there, pages start and go without that bus,
    // which is gone with its folder anyway. Each factory does it too.
    static void keepAccessibilityBusFolder();
    struct Options {
        // No data kept on disk (tests); otherwise the folders below, or the
        // engine's defaults under the XDG folders when absent. The folders are
        // made when missing. In `dataDirectory` the session keeps what a site
        // stores (cookies in kCookieDatabase, local storage, IndexedDB,
        // credentials), in `cacheDirectory` the HTTP cache: a factory made
        // again over the same folders (the next start) finds them there.
        bool ephemeral = false;
        std::optional<std::filesystem::path> dataDirectory{};
        std::optional<std::filesystem::path> cacheDirectory{};
        // Camera and microphone stand-ins, so capture requests can be made
        // on a machine without devices (tests).
        bool mockCaptureDevices = false;
        // Where the factory says what it did to the stores of `dataDirectory`
        // (made before the app's services are installed). Empty: the
        // installed console.
        std::shared_ptr<Console> console{};
    };

    DesktopWebViewFactory();
    explicit DesktopWebViewFactory(Options options);
    ~DesktopWebViewFactory() override;

    std::shared_ptr<WebViewPort> makeWebView(const WebViewConfiguration& configuration) override;
    std::shared_ptr<GtkWebView> makeGtkWebView(const WebViewConfiguration& configuration);
    // Zero capacities switch the engine's caches off and empty them; other
    // values keep the engine's browser cache model (its sizes are its own).
    void replaceSharedUrlCache(const UrlCacheSettings& settings) override;
    std::optional<UrlCacheSettings> sharedUrlCache() const;

    // Ends the web processes of the pages of every view this factory made,
    // telling no delegate: the app's end, before its own process ends. A
    // question a page asked and nobody answered (a confirm the start-up lock
    // holds, or one waiting its turn behind another dialog) then ends with
    // its page. Once the app's process has gone, the engine answers such a
    // question in the page's process as declined (confirm false, prompt no
    // text), and the page's script goes on, to its server too, before that
    // process ends.
    void endPages();

    WebKitNetworkSession* networkSession() const;
    // Every cookie of the store, or those sent with a request for `url`.
    void allCookies(std::function<void(std::vector<WebCookie>)> completion);
    void cookies(const std::string& url, std::function<void(std::vector<WebCookie>)> completion);

private:
    WebKitWebView* processAnchor();

    std::shared_ptr<WebEngineShared> shared_;
    GObjectPtr<WebKitWebView> processAnchor_;
};

}  // namespace twk::platform::desktop
