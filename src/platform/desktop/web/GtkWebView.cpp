#include "platform/desktop/web/GtkWebView.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <utility>

#include "platform/Services.h"
#include "platform/desktop/web/ContentBridge.h"
#include "platform/desktop/web/PageName.h"
#include "platform/desktop/web/WebEngineSession.h"

namespace twk::platform::desktop {

// ---------------------------------------------------------------------------
// Refresh control
// ---------------------------------------------------------------------------

class GtkWebView::DesktopRefreshControl final : public RefreshControl {
public:
    DesktopRefreshControl(RefreshControlStyle s, std::function<void(RefreshControl&)> fn)
        : style(s), onRefresh(std::move(fn)) {}
    bool isRefreshing() const override { return refreshing; }
    void endRefreshing() override { refreshing = false; }
    RefreshControlStyle style;
    std::function<void(RefreshControl&)> onRefresh;
    bool refreshing = false;
};

// ---------------------------------------------------------------------------
// Signal trampolines
// ---------------------------------------------------------------------------

namespace {

// Whether `uri` names the server `host`:`port` (the port written or the
// scheme's own).
bool sameServer(const char* uri, const std::string& host, int port) {
    auto parsed = GOwned<GUri, g_uri_unref>::adopt(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
    if (!parsed) return false;
    const char* uriHost = g_uri_get_host(parsed.get());
    int uriPort = g_uri_get_port(parsed.get());
    if (uriPort < 0) {
        const char* scheme = g_uri_get_scheme(parsed.get());
        uriPort = g_strcmp0(scheme, "https") == 0 ? 443 : g_strcmp0(scheme, "http") == 0 ? 80 : -1;
    }
    return uriHost && g_ascii_strcasecmp(uriHost, host.c_str()) == 0 && uriPort == port;
}

// How many of the latest key presses the views keep (WebEngineShared::keyPresses).
constexpr std::size_t kKeyPressesKept = 256;

// True when `event` is a key press that a view saw already: the engine's
// second pass of a press the page left unhandled. Otherwise it is kept among
// the latest. (A press older than those kept, handed back by a page busy for
// that long, still meets the time rule of OutsideOpenings.)
bool handedBack(WebEngineShared& shared, GdkEvent* event) {
    auto& seen = shared.keyPresses;
    const auto it = std::find_if(seen.begin(), seen.end(), [event](const auto& e) { return e.get() == event; });
    if (it != seen.end()) {
        seen.erase(it);
        return true;
    }
    seen.push_back(GObjectPtr<GdkEvent, gdk_event_unref, gdk_event_ref>::ref(event));
    if (seen.size() > kKeyPressesKept) seen.pop_front();
    return false;
}

// Return, Enter and Space press what has the keyboard's focus, unless that is
// text they type into (the page says which: OutsideOpenings::keyLanded);
// other keys type.
bool activates(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space: return true;
        default: return false;
    }
}

}  // namespace

struct GtkWebViewSignals {
    static GtkWebView* self(gpointer data) { return static_cast<GtkWebView*>(data); }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // The engine's own answer (show or download) stands, but for a
            // main-frame load that was never decided as one.
            gboolean handled = FALSE;
            guarded("response decision",
                    [&] { handled = self(data)->decideMainFrameResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision)); });
            return handled;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
            self(data)->noteNavigationMethod(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        // Without a navigation delegate the engine's own answer (allow) stands.
        if (!self(data)->navigationDelegate()) return FALSE;
        guarded("navigation decision", [&] { self(data)->decide(decision, type); });
        return TRUE;
    }
    // The main frame's document (the view's main resource) starts to load:
    // the first word of the load's address.
    static void resourceLoadStarted(WebKitWebView* webView, WebKitWebResource* resource, WebKitURIRequest* request,
                                    gpointer data) {
        auto* view = self(data);
        if (!view->loadUnchecked_ || resource != webkit_web_view_get_main_resource(webView)) return;
        if (const char* uri = webkit_uri_request_get_uri(request))
            guarded("load start", [&] { view->checkMainLoad(uri, nullptr); });
    }
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        guarded("load change", [&] { self(data)->loadChanged(event); });
    }
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
        auto* view = self(data);
        if (view->loadUnchecked_ && failingUri)
            guarded("load failure", [&] { view->checkMainLoad(failingUri, nullptr); });
        view->loadFailed_ = true;
        view->provisionalLoad_ = false;
        view->frames_.mainFrameLoadEnded();
        view->replayedLogin_.reset();
        // The load whose login the engine dropped as it started ends so: a
        // load of that server's, cancelled. One being decided as a frame's
        // navigation ends as that decision has it. A GET is loaded again once
        // the user has answered; any other (a form's POST) ends as a failure,
        // since its fields cannot be sent again without the page.
        const bool beingDecided = view->mainDecision_ && view->mainDecision_->load == view->mainLoad_;
        bool lostNotGet = false;
        if (auto& lost = view->lostLogin_;
            lost && lost->load == view->mainLoad_ && !lost->url && failingUri && !view->stoppedForDecision_ &&
            !beingDecided && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
            sameServer(failingUri, lost->host, lost->port)) {
            if (view->askedAsGet(failingUri)) {
                lost->url = failingUri;
                view->shared_->later([weak = view->weak_from_this()] {
                    if (auto base = weak.lock())
                        guarded("authentication",
                                [&] { static_cast<GtkWebView*>(base.get())->loadAgainForLostLogin(); });
                });
            } else {
                lostNotGet = true;
                lost.reset();
            }
        }
        // A load being decided as the main frame's ends as it is decided:
        // sent elsewhere, its failure is none of the page's.
        auto& decision = view->mainDecision_;
        const bool undecided = decision && decision->load == view->mainLoad_ && !decision->answer;
        if (undecided) decision->failed = true;
        // A load cancelled for a newer one has not ended: the newer one goes
        // on. One whose answer the delegate refused ends as it was decided.
        const bool cancelled = std::exchange(view->stoppedForDecision_, false) || undecided ||
                               (error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED));
        if (!cancelled || lostNotGet) {
            view->lastFailure_ = WebViewPort::LoadFailure{failingUri ? failingUri : "", error ? error->message : ""};
            if (auto delegate = view->navigationDelegate()) guarded("load failure", [&] { delegate->didFail(*view); });
        }
        // Like the platform's web view, a failed load leaves the page as it was
        // and shows no page of the engine's own.
        return TRUE;
    }
    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        guarded("web process end", [&] { self(data)->processTerminated(reason); });
    }
    // A change of address without a commit is the page's own (a fragment,
    // history.pushState or replaceState): the document stays.
    static void uriChanged(GObject*, GParamSpec*, gpointer data) {
        guarded("URL observer", [&] { self(data)->notify(WebViewProperty::url); });
    }
    static void loadingChanged(GObject*, GParamSpec*, gpointer data) {
        guarded("load observer", [&] { self(data)->loadingChanged(); });
    }
    static void progressChanged(GObject*, GParamSpec*, gpointer data) {
        guarded("progress observer", [&] { self(data)->notify(WebViewProperty::estimatedProgress); });
    }
    static void titleChanged(GObject*, GParamSpec*, gpointer data) {
        auto* view = self(data);
        if (view->titleObserver_) guarded("title observer", [&] { view->titleObserver_(*view); });
    }
    static GtkWidget* create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        GtkWidget* widget = nullptr;
        guarded("window request", [&] { widget = self(data)->createPopup(action); });
        return widget;
    }
    static void close(WebKitWebView*, gpointer data) {
        auto* view = self(data);
        if (auto ui = view->uiDelegate()) guarded("window close", [&] { ui->webViewDidClose(*view); });
    }
    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        gboolean handled = FALSE;
        guarded("script dialog", [&] { handled = self(data)->runDialog(dialog); });
        return handled;
    }
    // A window.print() that the app's override does not answer (a frame's:
    // the override is the main page's alone) opens nothing. The engine's own
    // dialog would come up over the app on each call, running a loop of its
    // own with the page frozen under it. The app's own dialog (print() below,
    // webkit_print_operation_run_dialog) never comes this way.
    static gboolean print(WebKitWebView*, WebKitPrintOperation*, gpointer) {
        guarded("print request", [] { logOncePerSpell(kDroppedPrint, kDroppedPrint); });
        return TRUE;
    }
    static constexpr const char* kDroppedPrint =
        "print: dropped a window.print() of a frame or of a page without the app's print";
    static gboolean authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
        gboolean handled = FALSE;
        guarded("authentication", [&] { handled = self(data)->authenticate(request); });
        return handled;
    }
    static gboolean permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
        gboolean handled = FALSE;
        guarded("permission request", [&] { handled = self(data)->requestPermission(request); });
        return handled;
    }
    // A view that changes parents is unrealized on the way, and the engine
    // then shows nothing in it until the page paints again, which a page
    // that neither changes nor resizes never does: it stayed blank where it
    // was put. A change of the view's base background colour, taken back at
    // once, repaints the page with the same pixels and nothing a page can
    // see (no resize, no event), so each mapping asks for a new frame so.
    static void mapped(GtkWidget* widget, gpointer) {
        WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
        GdkRGBA colour{};
        webkit_web_view_get_background_color(view, &colour);
        GdkRGBA nudged = colour;
        nudged.blue += colour.blue >= 0.5f ? -1.0f / 255 : 1.0f / 255;
        webkit_web_view_set_background_color(view, &nudged);
        webkit_web_view_set_background_color(view, &colour);
    }
    static gboolean refreshShortcut(GtkWidget*, GVariant*, gpointer data) {
        guarded("refresh", [&] { self(data)->fireRefresh(); });
        return TRUE;
    }
};

// ---------------------------------------------------------------------------
// GtkWebView
// ---------------------------------------------------------------------------

namespace {

// The views of one controller share its bridge: a configuration without a
// controller takes the bridge's.
WebViewConfiguration withController(WebViewConfiguration configuration, const ContentBridge& bridge) {
    if (!configuration.userContentController) configuration.userContentController = bridge.controller();
    return configuration;
}

}  // namespace

GtkWebView::GtkWebView(std::shared_ptr<WebEngineShared> shared, std::shared_ptr<ContentBridge> bridge,
                       WebViewConfiguration configuration, GtkWebView* relatedTo, WebKitWebView* processAnchor)
    : WebViewBase(withController(std::move(configuration), *bridge)),
      shared_(std::move(shared)),
      bridge_(std::move(bridge)) {
    settings_ = shared_->newSettings(this->configuration());
    // The settings' agent before any custom one: what pages read as navigator.userAgent.
    setEngineUserAgent(orEmpty(webkit_settings_get_user_agent(settings_.get())));
    setPreferences(this->configuration().preferences);

    if (relatedTo) {
        // The engine gives a window that a page opened its opener's process,
        // session and user content.
        popup_ = true;
        openerView_ = relatedTo->view_.get();
        view_ = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(
            g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", relatedTo->view_.get(), nullptr))));
        webkit_web_view_set_settings(view_.get(), settings_.get());
    } else {
        // The anchor's process and network session (the factory's one
        // session), with this view's own user content and settings.
        view_ = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(
            g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", processAnchor, "user-content-manager",
                                           bridge_->manager(), "settings", settings_.get(), nullptr))));
    }
    cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    frames_ = NavigationFrames(std::chrono::steady_clock::now, shared_->openings);
    nameByItsPage(view_.get());

    WebKitWebView* view = view_.get();
    g_signal_connect(view, "decide-policy", G_CALLBACK(GtkWebViewSignals::decidePolicy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(GtkWebViewSignals::loadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(GtkWebViewSignals::loadFailed), this);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(GtkWebViewSignals::resourceLoadStarted), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(GtkWebViewSignals::uriChanged), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(GtkWebViewSignals::processTerminated), this);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(GtkWebViewSignals::progressChanged), this);
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(GtkWebViewSignals::loadingChanged), this);
    g_signal_connect(view, "notify::title", G_CALLBACK(GtkWebViewSignals::titleChanged), this);
    g_signal_connect(view, "create", G_CALLBACK(GtkWebViewSignals::create), this);
    g_signal_connect(view, "close", G_CALLBACK(GtkWebViewSignals::close), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(GtkWebViewSignals::scriptDialog), this);
    g_signal_connect(view, "print", G_CALLBACK(GtkWebViewSignals::print), this);
    g_signal_connect(view, "authenticate", G_CALLBACK(GtkWebViewSignals::authenticate), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(GtkWebViewSignals::permission), this);
    g_signal_connect(view, "map", G_CALLBACK(GtkWebViewSignals::mapped), this);
    // Each press of a button, a key going down or a touch in the view is a
    // new gesture of the user (a held key's repeats are not, nor the engine's
    // second pass of a key); seen before the page gets it, and left to the page.
    presses_ = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(presses_, GTK_PHASE_CAPTURE);
    g_signal_connect(presses_, "event",
                     G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) -> gboolean {
                         auto* self = static_cast<GtkWebView*>(data);
                         auto& openings = self->frames_.openings();
                         switch (gdk_event_get_event_type(event)) {
                             case GDK_BUTTON_PRESS:
                             case GDK_TOUCH_BEGIN: openings.gesture(); break;
                             case GDK_KEY_PRESS:
                                 if (handedBack(*self->shared_, event)) break;
                                 openings.keyDown(gdk_key_event_get_keycode(event), gdk_event_get_time(event),
                                                  activates(gdk_key_event_get_keyval(event)));
                                 break;
                             case GDK_KEY_RELEASE:
                                 openings.keyUp(gdk_key_event_get_keycode(event), gdk_event_get_time(event));
                                 break;
                             default: break;
                         }
                         return FALSE;
                     }),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(view), presses_);
}

GtkWebView::~GtkWebView() {
    g_cancellable_cancel(cancellable_.get());
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    if (presses_) g_signal_handlers_disconnect_by_data(presses_, this);
    if (shortcuts_) gtk_widget_remove_controller(GTK_WIDGET(view_.get()), GTK_EVENT_CONTROLLER(shortcuts_));
}

GtkWidget* GtkWebView::widget() const { return GTK_WIDGET(view_.get()); }

std::uint64_t GtkWebView::userPresses() const { return shared_->openings->acts(); }

bool GtkWebView::isOnScreen() const {
    GtkWidget* widget = GTK_WIDGET(view_.get());
    // Mapped: placed in a window that is shown, in no hidden part of it. A
    // view drawn beneath the app's screens (a page loading behind the splash)
    // is mapped too, but takes no input.
    if (!gtk_widget_get_mapped(widget) || !gtk_widget_get_can_target(widget)) return false;
    auto* window = GTK_WINDOW(gtk_widget_get_root(widget));
    if (!window) return false;
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window)))
        if (GDK_IS_TOPLEVEL(surface) &&
            (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0)
            return false;
    // No window of the app's over its own: a dialog, the in-app browser, the
    // share window, a file's preview, each made for the window under it.
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* other = GTK_WINDOW(g_list_model_get_item(windows, i));
        g_object_unref(other);  // the list keeps it
        if (other == window || !gtk_widget_get_visible(GTK_WIDGET(other))) continue;
        // (A chain of a few windows at most; a longer one is no window of ours.)
        int depth = 0;
        for (GtkWindow* under = gtk_window_get_transient_for(other); under && depth < 8;
             under = gtk_window_get_transient_for(under), ++depth)
            if (under == window) return false;
    }
    return true;
}

std::optional<std::string> GtkWebView::url() const {
    const char* uri = webkit_web_view_get_uri(view_.get());
    if (!uri || !*uri) return lostLoadUrl_;
    return std::string(uri);
}

double GtkWebView::estimatedProgress() const { return webkit_web_view_get_estimated_load_progress(view_.get()); }

std::optional<std::string> GtkWebView::title() const {
    const char* text = webkit_web_view_get_title(view_.get());
    if (!text) return std::nullopt;
    return std::string(text);
}

void GtkWebView::loadRequest(const UrlRequest& request) {
    if (!request.url || request.url->empty()) return;
    auto uriRequest = GObjectPtr<WebKitURIRequest>::adopt(webkit_uri_request_new(request.url->c_str()));
    if (request.cachePolicy == CachePolicy::reloadIgnoringLocalCacheData) {
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest.get())) {
            soup_message_headers_replace(headers, "Cache-Control", "no-cache");
            soup_message_headers_replace(headers, "Pragma", "no-cache");
        }
    }
    markAppNavigation(*request.url, WEBKIT_NAVIGATION_TYPE_OTHER);
    webkit_web_view_load_request(view_.get(), uriRequest.get());
}

void GtkWebView::loadHtml(const std::string& html, const std::optional<std::string>& baseUrl) {
    markAppNavigation(baseUrl.value_or("about:blank"), WEBKIT_NAVIGATION_TYPE_OTHER);
    webkit_web_view_load_html(view_.get(), html.c_str(), baseUrl ? baseUrl->c_str() : nullptr);
}

void GtkWebView::reload() {
    // Nothing committed yet (a first load lost with its process): the
    // engine's reload has nothing to load again, so the address is loaded.
    if (!webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view_.get()))) {
        if (const auto address = url()) loadRequest(UrlRequest{.url = *address});
        return;
    }
    markAppNavigation(url().value_or(""), WEBKIT_NAVIGATION_TYPE_RELOAD);
    webkit_web_view_reload(view_.get());
}

bool GtkWebView::canGoBack() const { return webkit_web_view_can_go_back(view_.get()); }

bool GtkWebView::canGoForward() const { return webkit_web_view_can_go_forward(view_.get()); }

void GtkWebView::goBack() {
    if (!canGoBack()) return;
    markAppNavigation({}, WEBKIT_NAVIGATION_TYPE_BACK_FORWARD);
    webkit_web_view_go_back(view_.get());
}

void GtkWebView::goForward() {
    if (!canGoForward()) return;
    markAppNavigation({}, WEBKIT_NAVIGATION_TYPE_BACK_FORWARD);
    webkit_web_view_go_forward(view_.get());
}

void GtkWebView::loadChanged(int event) {
    switch (event) {
        case WEBKIT_LOAD_STARTED: {
            loadFailed_ = false;
            provisionalLoad_ = true;
            lostLoadUrl_.reset();
            if (const char* uri = webkit_web_view_get_uri(view_.get())) provisionalUrl_ = uri;
            stoppedForDecision_ = false;
            ++mainLoad_;
            if (lostLogin_ && lostLogin_->load != mainLoad_) lostLogin_.reset();
            // The engine's first word of a main-frame load (the signal reports
            // no other frame's). Its address follows: the view's main
            // resource starting to load names it, else the load's failure or
            // its answer does (the view's own address stays the old one).
            loadUnchecked_ = true;
            break;
        }
        case WEBKIT_LOAD_REDIRECTED:
            // The main frame's own load was redirected: the redirect is that
            // load's, which the engine's action decision could not say.
            if (!loadUnchecked_ && navigationDelegate())
                if (const char* uri = webkit_web_view_get_uri(view_.get())) {
                    const auto redirect = frames_.mainFrameRedirected(uri);
                    if (redirect.needsDecision) decideMainLoad(uri, false, nullptr, redirect.ofPageLoad);
                }
            break;
        case WEBKIT_LOAD_COMMITTED:
            loadUnchecked_ = false;
            provisionalLoad_ = false;
            // Only a new document commits: a same-document change of address
            // reports no load at all.
            documentCommitted();
            frames_.mainFrameCommitted();
            lostLogin_.reset();
            replayedLogin_.reset();
            stoppedForDecision_ = false;
            if (auto delegate = navigationDelegate()) delegate->didCommit(*this);
            break;
        case WEBKIT_LOAD_FINISHED:
            provisionalLoad_ = false;
            // The engine also reports the end of a failed load; the platform does not.
            if (!loadFailed_)
                if (auto delegate = navigationDelegate()) delegate->didFinish(*this);
            loadFailed_ = false;
            break;
        default: break;
    }
}

// A web process that ends before the main frame's document commits
// (a graphics driver's crash as the process starts to draw, seen under
// software rendering on a busy machine) takes the load with it: the engine
// starts another process, drops the load without a failure or a word of the
// process's end, and the view stays blank for good. The load's end without
// commit, failure or finish is that word.
void GtkWebView::loadingChanged() {
    if (!provisionalLoad_ || webkit_web_view_is_loading(view_.get())) return;
    // A failure the engine reports after this comes first.
    shared_->later([view = weak_from_this(), load = mainLoad_] {
        auto base = view.lock();
        if (!base) return;
        auto* self = static_cast<GtkWebView*>(base.get());
        if (!self->provisionalLoad_ || self->mainLoad_ != load || webkit_web_view_is_loading(self->view_.get())) return;
        guarded("web process end", [&] { self->processTerminated(WEBKIT_WEB_PROCESS_CRASHED); });
    });
}

void GtkWebView::processTerminated(int reason) {
    // The load under way, if any, ends with the process; the engine reports no failure for it.
    // The engine then shows no address for a view whose document had not
    // committed: the lost load's stays its address, for the page to be
    // loaded again.
    if (provisionalLoad_ && !provisionalUrl_.empty()) lostLoadUrl_ = provisionalUrl_;
    loadFailed_ = false;
    provisionalLoad_ = false;
    stoppedForDecision_ = false;
    loadUnchecked_ = false;
    frames_.mainFrameLoadEnded();
    auto delegate = navigationDelegate();
    if (!delegate || shared_->pagesEnded) return;
    // The app ends a view's process itself only as it ends (endPages), so
    // every other end is unasked for.
    const auto why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? WebProcessTermination::crashed
                     : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? WebProcessTermination::exceededMemoryLimit
                                                                          : WebProcessTermination::other;
    delegate->webContentProcessDidTerminate(*this, why);
}

void GtkWebView::setResizesWithContainer(bool resizes) {
    auto* w = GTK_WIDGET(view_.get());
    gtk_widget_set_hexpand(w, resizes);
    gtk_widget_set_vexpand(w, resizes);
    gtk_widget_set_halign(w, GTK_ALIGN_FILL);
    gtk_widget_set_valign(w, GTK_ALIGN_FILL);
}

std::shared_ptr<RefreshControl> GtkWebView::addRefreshControl(const RefreshControlStyle& style,
                                                              std::function<void(RefreshControl&)> onRefresh) {
    refreshControl_ = std::make_shared<DesktopRefreshControl>(style, std::move(onRefresh));
    if (!shortcuts_) {
        GtkEventController* controller = gtk_shortcut_controller_new();
        gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
        for (const char* keys : {"F5", "<Control>r"}) {
            GtkShortcut* shortcut =
                gtk_shortcut_new(gtk_shortcut_trigger_parse_string(keys),
                                 gtk_callback_action_new(GtkWebViewSignals::refreshShortcut, this, nullptr));
            gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller), shortcut);
        }
        gtk_widget_add_controller(GTK_WIDGET(view_.get()), controller);
        shortcuts_ = GTK_SHORTCUT_CONTROLLER(controller);
    }
    return refreshControl_;
}

void GtkWebView::fireRefresh() {
    if (!refreshControl_) return;
    auto control = refreshControl_;
    control->refreshing = true;
    if (control->onRefresh) control->onRefresh(*control);
}

// ---------------------------------------------------------------------------
// Pictures and printing
// ---------------------------------------------------------------------------

void GtkWebView::snapshot(std::function<void(GdkTexture*)> completion) {
    webkit_web_view_get_snapshot(
        view_.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(GdkTexture*)>> completion(
                static_cast<std::function<void(GdkTexture*)>*>(data));
            GErrorPtr error;
            auto texture = GObjectPtr<GdkTexture>::adopt(
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
            if (error) g_warning("web view: snapshot failed: %s", error->message);
            guarded("snapshot completion", [&] { (*completion)(texture.get()); });
        },
        new std::function<void(GdkTexture*)>(std::move(completion)));
}

void GtkWebView::saveSnapshotPng(const std::filesystem::path& file, std::function<void(bool)> completion) {
    snapshot([file, completion = std::move(completion)](GdkTexture* texture) {
        const bool saved = texture && gdk_texture_save_to_png(texture, file.c_str());
        if (completion) completion(saved);
    });
}

namespace {
bool printDialogsStopped = false;
}  // namespace

void GtkWebView::stopPrintDialogs() { printDialogsStopped = true; }

void GtkWebView::print(GtkWindow* parent) {
    if (printDialogsStopped) return;
    const auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_.get()));
    // Printing goes on after the dialog, and the engine says "finished" once
    // it is done; a dialog cancelled prints nothing and says nothing.
    if (webkit_print_operation_run_dialog(operation.get(), parent) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT)
        g_signal_connect(g_object_ref(operation.get()), "finished", G_CALLBACK(g_object_unref), nullptr);
}

void GtkWebView::printToPdf(const std::filesystem::path& file,
                            std::function<void(std::optional<std::string>)> completion) {
    WebKitPrintOperation* operation = webkit_print_operation_new(view_.get());
    {
        auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
        auto uri = GText::adopt(g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, nullptr));
        gtk_print_settings_set_printer(settings.get(), "Print to File");
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
        webkit_print_operation_set_print_settings(operation, settings.get());
    }

    struct State {
        std::function<void(std::optional<std::string>)> completion;
        std::optional<std::string> error;
    };
    auto* state = new State{std::move(completion), std::nullopt};
    g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer d) {
                         static_cast<State*>(d)->error = error ? error->message : "printing failed";
                     }),
                     state);
    // The operation keeps itself until it is finished.
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer d) {
                         const auto owned = GObjectPtr<WebKitPrintOperation>::adopt(op);
                         std::unique_ptr<State> s(static_cast<State*>(d));
                         if (s->completion) guarded("print completion", [&] { s->completion(s->error); });
                     }),
                     state);
    webkit_print_operation_print(operation);
}

}  // namespace twk::platform::desktop
