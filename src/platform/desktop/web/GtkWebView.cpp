#include "platform/desktop/web/GtkWebView.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <cstring>
#include <exception>
#include <map>
#include <thread>
#include <utility>

#include "platform/Services.h"
#include "platform/desktop/web/WebViewScripts.h"
#include "platform/values/BoundedJson.h"

namespace twk::platform::desktop {

namespace {

// Runs `fn`, keeping exceptions out of the C frames of GLib and WebKit.
template <class Fn>
void guarded(const char* what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        g_warning("web view: %s failed: %s", what, e.what());
    } catch (...) {
        g_warning("web view: %s failed", what);
    }
}

// One line on the app's console, when one is installed.
void logLine(const std::string& line) { platform::log(line); }

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::string orEmpty(const char* text) { return text ? text : ""; }

NavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::linkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::formSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::backForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::formResubmitted;
        default: return NavigationType::other;
    }
}

AuthenticationMethod methodOf(WebKitAuthenticationScheme scheme) {
    switch (scheme) {
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC: return AuthenticationMethod::httpBasic;
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST: return AuthenticationMethod::httpDigest;
        case WEBKIT_AUTHENTICATION_SCHEME_HTML_FORM: return AuthenticationMethod::htmlForm;
        case WEBKIT_AUTHENTICATION_SCHEME_NEGOTIATE: return AuthenticationMethod::negotiate;
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
        case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
            return AuthenticationMethod::clientCertificate;
        case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED: return AuthenticationMethod::serverTrust;
        default: return AuthenticationMethod::other;
    }
}

WebKitCredentialPersistence persistenceOf(CredentialPersistence persistence) {
    switch (persistence) {
        case CredentialPersistence::none: return WEBKIT_CREDENTIAL_PERSISTENCE_NONE;
        case CredentialPersistence::permanent: return WEBKIT_CREDENTIAL_PERSISTENCE_PERMANENT;
        default: return WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION;
    }
}

// Two URL texts name the same resource as far as an app-started load goes:
// equal, or equal after the engine's usual normalisation (scheme and host in
// lower case, an empty path written "/").
bool sameLoadUrl(const std::string& a, const std::string& b) {
    if (a == b) return true;
    auto normal = [](const std::string& text) -> std::optional<std::string> {
        GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (!uri) return std::nullopt;
        std::string scheme = orEmpty(g_uri_get_scheme(uri));
        std::string host = orEmpty(g_uri_get_host(uri));
        for (auto* s : {&scheme, &host})
            for (char& c : *s) c = static_cast<char>(g_ascii_tolower(c));
        std::string path = orEmpty(g_uri_get_path(uri));
        if (path.empty() && !host.empty()) path = "/";
        std::string out = scheme + "://" + host + ":" + std::to_string(g_uri_get_port(uri)) + path + "?" +
                          orEmpty(g_uri_get_query(uri)) + "#" + orEmpty(g_uri_get_fragment(uri));
        g_uri_unref(uri);
        return out;
    };
    const auto na = normal(a), nb = normal(b);
    return na && nb && *na == *nb;
}

WebCookie cookieOf(SoupCookie* cookie) {
    WebCookie out;
    out.name = orEmpty(soup_cookie_get_name(cookie));
    out.value = orEmpty(soup_cookie_get_value(cookie));
    out.domain = orEmpty(soup_cookie_get_domain(cookie));
    out.path = orEmpty(soup_cookie_get_path(cookie));
    out.secure = soup_cookie_get_secure(cookie);
    out.httpOnly = soup_cookie_get_http_only(cookie);
    if (GDateTime* expires = soup_cookie_get_expires(cookie))
        out.expiresAt = static_cast<double>(g_date_time_to_unix(expires)) + g_date_time_get_microsecond(expires) / 1e6;
    return out;
}

using CookiesCompletion = std::function<void(std::vector<WebCookie>)>;

void cookiesReady(GObject* source, GAsyncResult* result, gpointer data, bool all) {
    std::unique_ptr<CookiesCompletion> completion(static_cast<CookiesCompletion*>(data));
    GError* error = nullptr;
    auto* manager = WEBKIT_COOKIE_MANAGER(source);
    GList* list = all ? webkit_cookie_manager_get_all_cookies_finish(manager, result, &error)
                      : webkit_cookie_manager_get_cookies_finish(manager, result, &error);
    std::vector<WebCookie> cookies;
    for (GList* l = list; l; l = l->next) cookies.push_back(cookieOf(static_cast<SoupCookie*>(l->data)));
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    if (error) {
        g_warning("web view: reading cookies failed: %s", error->message);
        g_error_free(error);
    }
    if (*completion) guarded("cookie completion", [&] { (*completion)(std::move(cookies)); });
}

}  // namespace

// ---------------------------------------------------------------------------
// What the views of one factory share
// ---------------------------------------------------------------------------

struct WebEngineShared : std::enable_shared_from_this<WebEngineShared> {
    explicit WebEngineShared(DesktopWebViewFactory::Options o) : options(std::move(o)) {
        if (options.ephemeral) {
            session = webkit_network_session_new_ephemeral();
        } else if (options.dataDirectory || options.cacheDirectory) {
            const auto data = options.dataDirectory ? options.dataDirectory->string() : std::string();
            const auto cache = options.cacheDirectory ? options.cacheDirectory->string() : std::string();
            session = webkit_network_session_new(options.dataDirectory ? data.c_str() : nullptr,
                                                 options.cacheDirectory ? cache.c_str() : nullptr);
        } else {
            session = WEBKIT_NETWORK_SESSION(g_object_ref(webkit_network_session_get_default()));
        }
    }
    ~WebEngineShared() { g_object_unref(session); }

    // Applies an answer on the main loop: at once on the main thread, else
    // through an idle source of the default context.
    void onMain(std::function<void()> fn) const {
        if (std::this_thread::get_id() == mainThread) guarded("answer", fn);
        else later(std::move(fn));
    }

    // Runs `fn` on a later turn of the main loop, from any thread.
    void later(std::function<void()> fn) const {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                guarded("answer", *static_cast<std::function<void()>*>(data));
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    std::shared_ptr<ContentBridge> bridgeFor(const std::shared_ptr<UserContentController>& controller);

    DesktopWebViewFactory::Options options;
    WebKitNetworkSession* session = nullptr;
    std::thread::id mainThread = std::this_thread::get_id();
    std::map<const UserContentController*, std::weak_ptr<ContentBridge>> bridges;
    std::optional<UrlCacheSettings> cache;
};

// ---------------------------------------------------------------------------
// One user content controller mirrored into one WebKitUserContentManager
// ---------------------------------------------------------------------------

class ContentBridge : public std::enable_shared_from_this<ContentBridge> {
public:
    explicit ContentBridge(std::shared_ptr<UserContentController> controller) : controller_(std::move(controller)) {
        manager_ = webkit_user_content_manager_new();
        const std::string signal = std::string("script-message-received::") + kBridgeHandler;
        g_signal_connect(manager_, signal.c_str(), G_CALLBACK(onReport), this);
        webkit_user_content_manager_register_script_message_handler(manager_, kBridgeHandler, kBridgeWorld);
        rebuild();
    }
    ~ContentBridge() {
        if (listener_) controller_->removeListener(listener_);
        g_signal_handlers_disconnect_by_data(manager_, this);
        webkit_user_content_manager_unregister_script_message_handler(manager_, kBridgeHandler, kBridgeWorld);
        g_object_unref(manager_);
    }

    void listen() {
        std::weak_ptr<ContentBridge> weak = weak_from_this();
        listener_ = controller_->addListener([weak](const UserContentController&) {
            if (auto self = weak.lock()) self->rebuild();
        });
    }

    WebKitUserContentManager* manager() const { return manager_; }
    const std::shared_ptr<UserContentController>& controller() const { return controller_; }

    void addView(const std::shared_ptr<GtkWebView>& view) {
        std::erase_if(views_, [](const auto& w) { return w.expired(); });
        views_.push_back(view);
    }

private:
    void addScript(const std::string& source, WebKitUserContentInjectedFrames frames,
                   WebKitUserScriptInjectionTime time, const char* world) {
        WebKitUserScript* script =
            world ? webkit_user_script_new_for_world(source.c_str(), frames, time, world, nullptr, nullptr)
                  : webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager_, script);
        webkit_user_script_unref(script);
    }

    // Scripts follow the controller from the next document on, as the port
    // says; handler names added later also reach the current main documents.
    void rebuild() {
        webkit_user_content_manager_remove_all_scripts(manager_);
        addScript(bridgeWorldScript(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld);
        const auto names = controller_->handlerNames();
        const auto api = pageApiScript(names);
        addScript(api, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr);
        for (const auto& s : controller_->userScripts())
            addScript(s.source,
                      s.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                      s.injectionTime == UserScriptInjectionTime::atDocumentStart
                          ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                          : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                      nullptr);
        bool added = false;
        for (const auto& n : names) added = added || std::find(names_.begin(), names_.end(), n) == names_.end();
        names_ = names;
        if (!added) return;
        for (const auto& weak : views_)
            if (auto view = weak.lock()) view->pageApiNamesChanged(api);
    }

    // The engine does not say which of the views sharing this manager (an
    // opener and the windows its pages opened) a report comes from. The view
    // showing the report's top document is taken; when that leaves more than
    // one, a page whose top window has an opener is taken for the newest
    // pop-up among them, any other for the first view that is not a pop-up.
    std::shared_ptr<GtkWebView> attribute(const BridgeReport& report) {
        std::erase_if(views_, [](const auto& w) { return w.expired(); });
        std::vector<std::shared_ptr<GtkWebView>> all, shown;
        for (const auto& weak : views_) all.push_back(weak.lock());
        if (all.size() == 1) return all.front();
        // An origin's serialisation has nothing after its authority; a URL
        // of the web always has at least a path.
        const auto authority = report.topAddress.find("://");
        const bool isOrigin = authority != std::string::npos &&
                              report.topAddress.find_first_of("/?#", authority + 3) == std::string::npos;
        for (const auto& view : all) {
            const auto url = view->url();
            if (!url || report.topAddress.empty()) continue;
            const bool match = isOrigin ? isSameOrigin(originOfUrl(*url), originFromSerialisation(report.topAddress))
                                        : *url == report.topAddress;
            if (match) shown.push_back(view);
        }
        const auto& candidates = shown.empty() ? all : shown;
        if (candidates.size() == 1) return candidates.front();
        std::shared_ptr<GtkWebView> first, firstPlain, lastPopup;
        for (const auto& view : candidates) {
            if (!first) first = view;
            if (view->isPopup()) lastPopup = view;
            else if (!firstPlain) firstPlain = view;
        }
        if (report.topHasOpener && lastPopup) return lastPopup;
        return firstPlain ? firstPlain : first;
    }

    static void onReport(WebKitUserContentManager*, JSCValue* value, gpointer data) {
        auto self = static_cast<ContentBridge*>(data)->shared_from_this();
        char* text = jsc_value_to_json(value, 0);
        if (!text) return;
        if (const std::size_t size = std::strlen(text); size > maxBridgeReportBytes()) {
            g_free(text);
            logLine("page message: dropped a report of " + std::to_string(size) + " bytes unparsed");
            return;
        }
        auto json = parseBoundedJson(text);
        g_free(text);
        if (!json.value) return;
        std::string refusal;
        auto report = parseBridgeReport(*json.value, &refusal);
        json.value.reset();  // the message holds its own copy now
        if (!refusal.empty()) logLine(refusal);
        if (!report) return;
        guarded("page report", [&] { self->deliver(std::move(*report)); });
    }

    void deliver(BridgeReport report) {
        auto view = attribute(report);
        std::visit(Overloaded{
                       [&](PageMessage& m) {
                           auto handler = controller_->handler(m.name);
                           if (!handler) return;
                           // Moved, not copied: the handler checks the frame first.
                           ScriptMessage message{m.name, std::move(m.body), report.frame, view};
                           handler->didReceiveScriptMessage(message);
                       },
                       [&](const NavigationHint& h) {
                           if (view)
                               view->frames().navigationHint(h.url, h.targetsMainFrame, h.isForm, report.frame,
                                                             h.opensWindow);
                       },
                       [&](const FrameElementHint& h) {
                           if (view) view->frames().frameElementHint(h.url, report.frame);
                       },
                       [&](const SubframeStarted&) {
                           if (view) view->frames().subframeSeen();
                       },
                       [&](const UserActivation&) {
                           if (view) view->frames().activation(report.frame);
                       },
                   },
                   report.what);
    }

    std::shared_ptr<UserContentController> controller_;
    WebKitUserContentManager* manager_ = nullptr;
    std::uint64_t listener_ = 0;
    std::vector<std::string> names_;
    std::vector<std::weak_ptr<GtkWebView>> views_;
};

std::shared_ptr<ContentBridge> WebEngineShared::bridgeFor(const std::shared_ptr<UserContentController>& controller) {
    std::erase_if(bridges, [](const auto& entry) { return entry.second.expired(); });
    if (auto it = bridges.find(controller.get()); it != bridges.end())
        if (auto bridge = it->second.lock()) return bridge;
    auto bridge = std::make_shared<ContentBridge>(controller);
    bridge->listen();
    bridges[controller.get()] = bridge;
    return bridge;
}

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

struct GtkWebViewSignals {
    static GtkWebView* self(gpointer data) { return static_cast<GtkWebView*>(data); }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
        // Without a navigation delegate the engine's own answer (allow) stands.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !self(data)->navigationDelegate()) return FALSE;
        guarded("navigation decision", [&] { self(data)->decide(decision, type); });
        return TRUE;
    }
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        guarded("load change", [&] { self(data)->loadChanged(event); });
    }
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
        auto* view = self(data);
        view->loadFailed_ = true;
        view->frames_.mainFrameLoading(false);
        // A load cancelled for a newer one has not ended: the newer one goes on.
        const bool cancelled = error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
        if (!cancelled)
            if (auto delegate = view->navigationDelegate()) guarded("load failure", [&] { delegate->didFail(*view); });
        // Like the platform's web view, a failed load leaves the page as it was
        // and shows no page of the engine's own.
        return TRUE;
    }
    static void uriChanged(GObject*, GParamSpec*, gpointer data) {
        guarded("URL observer", [&] { self(data)->notify(WebViewProperty::url); });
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
    static gboolean refreshShortcut(GtkWidget*, GVariant*, gpointer data) {
        guarded("refresh", [&] { self(data)->fireRefresh(); });
        return TRUE;
    }
};

// ---------------------------------------------------------------------------
// GtkWebView
// ---------------------------------------------------------------------------

GtkWebView::GtkWebView(std::shared_ptr<WebEngineShared> shared, std::shared_ptr<ContentBridge> bridge,
                       WebViewConfiguration configuration, GtkWebView* relatedTo)
    : shared_(std::move(shared)), bridge_(std::move(bridge)), configuration_(std::move(configuration)) {
    if (!configuration_.userContentController) configuration_.userContentController = bridge_->controller();
    settings_ = webkit_settings_new();
    engineUserAgent_ = orEmpty(webkit_settings_get_user_agent(settings_));
    webkit_settings_set_enable_javascript(settings_, TRUE);
    webkit_settings_set_enable_media_stream(settings_, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings_, shared_->options.mockCaptureDevices);
    webkit_settings_set_media_playback_allows_inline(settings_, configuration_.allowsInlineMediaPlayback);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings_, FALSE);
    setPreferences(configuration_.preferences);

    if (relatedTo) {
        // The engine gives a window that a page opened its opener's process,
        // session and user content.
        popup_ = true;
        openerView_ = relatedTo->view_;
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", relatedTo->view_, nullptr));
        webkit_web_view_set_settings(view_, settings_);
    } else {
        view_ =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", shared_->session,
                                         "user-content-manager", bridge_->manager(), "settings", settings_, nullptr));
    }
    g_object_ref_sink(view_);
    cancellable_ = g_cancellable_new();

    g_signal_connect(view_, "decide-policy", G_CALLBACK(GtkWebViewSignals::decidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(GtkWebViewSignals::loadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(GtkWebViewSignals::loadFailed), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(GtkWebViewSignals::uriChanged), this);
    g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(GtkWebViewSignals::progressChanged), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(GtkWebViewSignals::titleChanged), this);
    g_signal_connect(view_, "create", G_CALLBACK(GtkWebViewSignals::create), this);
    g_signal_connect(view_, "close", G_CALLBACK(GtkWebViewSignals::close), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(GtkWebViewSignals::scriptDialog), this);
    g_signal_connect(view_, "authenticate", G_CALLBACK(GtkWebViewSignals::authenticate), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(GtkWebViewSignals::permission), this);
}

GtkWebView::~GtkWebView() {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    g_signal_handlers_disconnect_by_data(view_, this);
    if (shortcuts_) gtk_widget_remove_controller(GTK_WIDGET(view_), GTK_EVENT_CONTROLLER(shortcuts_));
    g_object_unref(view_);
    g_object_unref(settings_);
}

GtkWidget* GtkWebView::widget() const { return GTK_WIDGET(view_); }

void GtkWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    if (!completion) {
        webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
        return;
    }
    webkit_web_view_evaluate_javascript(
        view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptCompletion> completion(static_cast<ScriptCompletion*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            ScriptResult out;
            if (!value) {
                out.error = error ? error->message : "JavaScript evaluation failed";
            } else if (!jsc_value_is_undefined(value)) {
                if (char* json = jsc_value_to_json(value, 0)) {
                    auto parsed = parseBoundedJson(json);
                    g_free(json);
                    if (parsed.failure == JsonParseFailure::tooDeep) {
                        out.error = "JavaScript result nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
                        logLine("evaluateJavaScript: dropped a result nested deeper than " +
                                std::to_string(kMaxJsonDepth) + " levels");
                    } else if (!parsed.value) {
                        out.error = "JavaScript result is not JSON";
                    } else {
                        out.value = std::move(parsed.value);
                    }
                } else {
                    out.error = "JavaScript execution returned a result of an unsupported type";
                }
            }
            if (value) g_object_unref(value);
            if (error) g_error_free(error);
            guarded("script completion", [&] { (*completion)(out); });
        },
        new ScriptCompletion(std::move(completion)));
}

std::optional<std::string> GtkWebView::url() const {
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

double GtkWebView::estimatedProgress() const { return webkit_web_view_get_estimated_load_progress(view_); }

std::optional<std::string> GtkWebView::title() const {
    const char* text = webkit_web_view_get_title(view_);
    if (!text) return std::nullopt;
    return std::string(text);
}

void GtkWebView::setPreferences(const WebPreferences& preferences) {
    configuration_.preferences = preferences;
    // Only the page's own scripts follow the switch: the adapter's scripts and
    // the app's evaluations keep running, as on the platform.
    webkit_settings_set_enable_javascript_markup(settings_, preferences.javaScriptEnabled);
    webkit_settings_set_javascript_can_open_windows_automatically(settings_,
                                                                  preferences.javaScriptCanOpenWindowsAutomatically);
}

void GtkWebView::setCustomUserAgent(std::optional<std::string> agent) {
    // An empty agent gives the engine's own, as on the platform.
    webkit_settings_set_user_agent(settings_, agent && !agent->empty() ? agent->c_str() : nullptr);
    customUserAgent_ = std::move(agent);
}

void GtkWebView::markAppNavigation(std::string expectedUrl, int navigationType) {
    appNavigation_ = AppNavigation{std::move(expectedUrl), navigationType};
}

bool GtkWebView::takeAppNavigation(const std::string& url, int navigationType) {
    if (!appNavigation_) return false;
    const bool byType = appNavigation_->type == WEBKIT_NAVIGATION_TYPE_RELOAD ||
                        appNavigation_->type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
    const bool match = byType ? navigationType == appNavigation_->type
                              : navigationType == WEBKIT_NAVIGATION_TYPE_OTHER && sameLoadUrl(appNavigation_->url, url);
    if (match) appNavigation_.reset();
    return match;
}

void GtkWebView::loadRequest(const UrlRequest& request) {
    if (!request.url || request.url->empty()) return;
    WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url->c_str());
    if (request.cachePolicy == CachePolicy::reloadIgnoringLocalCacheData) {
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest)) {
            soup_message_headers_replace(headers, "Cache-Control", "no-cache");
            soup_message_headers_replace(headers, "Pragma", "no-cache");
        }
    }
    markAppNavigation(*request.url, WEBKIT_NAVIGATION_TYPE_OTHER);
    webkit_web_view_load_request(view_, uriRequest);
    g_object_unref(uriRequest);
}

void GtkWebView::loadHtml(const std::string& html, const std::optional<std::string>& baseUrl) {
    markAppNavigation(baseUrl.value_or("about:blank"), WEBKIT_NAVIGATION_TYPE_OTHER);
    webkit_web_view_load_html(view_, html.c_str(), baseUrl ? baseUrl->c_str() : nullptr);
}

void GtkWebView::reload() {
    markAppNavigation(url().value_or(""), WEBKIT_NAVIGATION_TYPE_RELOAD);
    webkit_web_view_reload(view_);
}

bool GtkWebView::canGoBack() const { return webkit_web_view_can_go_back(view_); }

bool GtkWebView::canGoForward() const { return webkit_web_view_can_go_forward(view_); }

void GtkWebView::goBack() {
    if (!canGoBack()) return;
    markAppNavigation({}, WEBKIT_NAVIGATION_TYPE_BACK_FORWARD);
    webkit_web_view_go_back(view_);
}

void GtkWebView::goForward() {
    if (!canGoForward()) return;
    markAppNavigation({}, WEBKIT_NAVIGATION_TYPE_BACK_FORWARD);
    webkit_web_view_go_forward(view_);
}

WebViewPort::ObserverId GtkWebView::addObserver(WebViewProperty property, std::function<void(WebViewPort&)> observer) {
    const auto id = nextObserver_++;
    observers_.emplace_back(id, property, std::move(observer));
    return id;
}

void GtkWebView::removeObserver(ObserverId id) {
    std::erase_if(observers_, [&](const auto& o) { return std::get<0>(o) == id; });
}

void GtkWebView::notify(WebViewProperty property) {
    auto snapshot = observers_;
    for (const auto& [id, p, observer] : snapshot)
        if (p == property && observer) observer(*this);
}

void GtkWebView::setAllowsBackForwardNavigationGestures(bool allowed) {
    webkit_settings_set_enable_back_forward_navigation_gestures(settings_, allowed);
}

void GtkWebView::setResizesWithContainer(bool resizes) {
    auto* w = GTK_WIDGET(view_);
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
        gtk_widget_add_controller(GTK_WIDGET(view_), controller);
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

FrameInfo GtkWebView::mainFrameInfo() const {
    const auto current = url();
    return FrameInfo{true, current ? originOfUrl(*current) : SecurityOrigin{}, current};
}

NavigationAction GtkWebView::navigationAction(WebKitNavigationAction* action, bool newWindow,
                                              const NavigationFrames::Guess& guess) const {
    NavigationAction out;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string uri = orEmpty(webkit_uri_request_get_uri(request));
    if (!uri.empty()) out.request.url = uri;
    if (const char* method = webkit_uri_request_get_http_method(request)) out.request.httpMethod = method;
    out.navigationType = navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
    // A window's first document is the main document of its own frame tree.
    out.request.mainDocumentUrl = newWindow || guess.isMainFrame ? out.request.url : url();
    auto frames = NavigationFrames::actionFrames(guess, newWindow, mainFrameInfo());
    out.targetFrame = std::move(frames.target);
    out.sourceFrame = std::move(frames.source);
    return out;
}

void GtkWebView::askDelegate(NavigationAction action, NavigationDecisionHandler handler) {
    auto delegate = navigationDelegate();
    if (!delegate) {
        handler(NavigationActionPolicy::allow);
        return;
    }
    delegate->decidePolicy(*this, action, handler);
}

void GtkWebView::decide(WebKitPolicyDecision* decision, int type) {
    g_object_ref(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    const std::string uri = orEmpty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));

    // The frame guessed for a new window's request (filled below, on the main
    // thread, before the delegate is asked): an allowed request is followed
    // by the engine's request for the window itself, which must name the same
    // frame. A refused one leaves nothing behind for a later request.
    auto windowGuess = std::make_shared<std::optional<NavigationFrames::Guess>>();
    auto shared = shared_;
    auto handler = makeNavigationDecisionHandler(
        [decision, shared, windowGuess, view = weak_from_this(), uri](NavigationActionPolicy policy) {
            shared->onMain([decision, policy, windowGuess, view, uri] {
                if (policy == NavigationActionPolicy::allow) {
                    if (auto base = view.lock(); base && *windowGuess)
                        static_cast<GtkWebView*>(base.get())->windowGuess_ = {uri, **windowGuess};
                    webkit_policy_decision_use(decision);
                } else {
                    webkit_policy_decision_ignore(decision);
                }
                g_object_unref(decision);
            });
        });
    if (!newWindow && takeAppNavigation(uri, webkit_navigation_action_get_navigation_type(action))) {
        askDelegate(navigationAction(action, false, {true, std::nullopt, true}), handler);
        return;
    }

    // Let the pages' hints that were sent before this navigation started
    // arrive: a script round trip through the web process comes back after
    // them. Until it does the decision waits, as the engine allows.
    struct Pending {
        std::weak_ptr<WebViewPort> view;
        WebKitPolicyDecision* decision;
        NavigationDecisionHandler handler;
        std::string uri;
        bool newWindow, redirect, gesture;
        std::shared_ptr<std::optional<NavigationFrames::Guess>> windowGuess;
    };
    auto* pending = new Pending{weak_from_this(),
                                WEBKIT_POLICY_DECISION(g_object_ref(decision)),
                                handler,
                                uri,
                                newWindow,
                                static_cast<bool>(webkit_navigation_action_is_redirect(action)),
                                static_cast<bool>(webkit_navigation_action_is_user_gesture(action)),
                                windowGuess};
    webkit_web_view_evaluate_javascript(
        view_, "0", -1, kBridgeWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
                g_object_unref(value);
            if (auto base = p->view.lock()) {
                auto* self = static_cast<GtkWebView*>(base.get());
                guarded("navigation decision", [&] {
                    const auto guess = p->newWindow ? self->frames_.guessWindowRequest(p->uri)
                                                    : self->frames_.guess(p->uri, p->redirect, p->gesture);
                    if (p->newWindow) *p->windowGuess = guess;
                    auto* navigation = webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(p->decision));
                    self->askDelegate(self->navigationAction(navigation, p->newWindow, guess), p->handler);
                });
            }
            g_object_unref(p->decision);
            // A view gone meanwhile drops the handler, which cancels.
        },
        pending);
}

void GtkWebView::loadChanged(int event) {
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            loadFailed_ = false;
            frames_.mainFrameLoading(true);
            break;
        case WEBKIT_LOAD_COMMITTED:
            frames_.mainFrameCommitted();
            if (auto delegate = navigationDelegate()) delegate->didCommit(*this);
            break;
        case WEBKIT_LOAD_FINISHED:
            // The engine also reports the end of a failed load; the platform does not.
            if (!loadFailed_)
                if (auto delegate = navigationDelegate()) delegate->didFinish(*this);
            loadFailed_ = false;
            break;
        default: break;
    }
}

GtkWidget* GtkWebView::createPopup(WebKitNavigationAction* action) {
    auto ui = uiDelegate();
    if (!ui) return nullptr;
    // The frame that asked: the one guessed when the same request was allowed
    // as a new-window navigation (a link or form aimed at a new window), else
    // (a script's window.open, which asks for no such decision) a guess now.
    const std::string uri = orEmpty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    const auto guess =
        windowGuess_ && windowGuess_->first == uri ? windowGuess_->second : frames_.guessWindowRequest(uri);
    windowGuess_.reset();
    const auto request = navigationAction(action, true, guess);
    auto offered = configuration_;
    offered.relatedWebView = weak_from_this();
    auto popup = std::dynamic_pointer_cast<GtkWebView>(ui->createWebView(*this, offered, request, WindowFeatures{}));
    if (!popup) return nullptr;
    if (!popup->popup_ || popup->openerView_ != view_) {
        g_warning("web view: a page's window must be made by the factory with the configuration offered for it");
        return nullptr;
    }
    // The engine takes its own reference on return; keep the view alive until
    // then even if the delegate did not keep it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
        new std::shared_ptr<GtkWebView>(popup),
        [](gpointer d) { delete static_cast<std::shared_ptr<GtkWebView>*>(d); });
    return GTK_WIDGET(popup->view_);
}

bool GtkWebView::runDialog(WebKitScriptDialog* dialog) {
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        // The platform's web view lets a page go without asking.
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return true;
    }
    const std::string message = orEmpty(webkit_script_dialog_get_message(dialog));
    const auto frame = mainFrameInfo();
    auto ui = uiDelegate();
    webkit_script_dialog_ref(dialog);
    auto shared = shared_;
    // Closing a dialog inside the signal that opened it breaks the engine's
    // own clean-up after the signal: the answer always waits for a later turn.
    auto finish = [dialog, shared](std::function<void(WebKitScriptDialog*)> set) {
        shared->later([dialog, set] {
            if (set) set(dialog);
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
        });
    };
    switch (type) {
        case WEBKIT_SCRIPT_DIALOG_ALERT: {
            auto completion = makeAlertCompletion([finish] { finish(nullptr); });
            if (ui) ui->runJavaScriptAlert(*this, message, frame, completion);
            else completion();
            break;
        }
        case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
            auto completion = makeConfirmCompletion([finish](bool confirmed) {
                finish(
                    [confirmed](WebKitScriptDialog* d) { webkit_script_dialog_confirm_set_confirmed(d, confirmed); });
            });
            if (ui) ui->runJavaScriptConfirm(*this, message, frame, completion);
            else completion(false);
            break;
        }
        case WEBKIT_SCRIPT_DIALOG_PROMPT: {
            std::optional<std::string> defaultText;
            if (const char* text = webkit_script_dialog_prompt_get_default_text(dialog)) defaultText = text;
            auto completion = makePromptCompletion([finish](std::optional<std::string> text) {
                finish([text](WebKitScriptDialog* d) {
                    if (text) webkit_script_dialog_prompt_set_text(d, text->c_str());
                });
            });
            if (ui) ui->runJavaScriptTextInput(*this, message, defaultText, frame, completion);
            else completion(std::nullopt);
            break;
        }
        default: {
            auto completion = makeAlertCompletion([finish] { finish(nullptr); });
            completion();
            break;
        }
    }
    return true;
}

bool GtkWebView::authenticate(WebKitAuthenticationRequest* request) {
    AuthenticationChallenge challenge;
    challenge.method = methodOf(webkit_authentication_request_get_scheme(request));
    challenge.host = orEmpty(webkit_authentication_request_get_host(request));
    challenge.port = static_cast<int>(webkit_authentication_request_get_port(request));
    challenge.realm = orEmpty(webkit_authentication_request_get_realm(request));
    if (WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request)) {
        challenge.protocol = orEmpty(webkit_security_origin_get_protocol(origin));
        webkit_security_origin_unref(origin);
    }

    // The engine may give up on the request (the load was stopped) before the
    // delegate answers; an answer after that is dropped.
    struct State {
        WebKitAuthenticationRequest* request;
        bool cancelled = false;
        gulong handler = 0;
    };
    auto state = std::shared_ptr<State>(new State{WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request))}, [](State* s) {
        g_signal_handler_disconnect(s->request, s->handler);
        g_object_unref(s->request);
        delete s;
    });
    state->handler = g_signal_connect(request, "cancelled", G_CALLBACK(+[](WebKitAuthenticationRequest*, gpointer d) {
                                          static_cast<State*>(d)->cancelled = true;
                                      }),
                                      state.get());
    auto shared = shared_;
    auto completion = makeAuthChallengeHandler(
        [state, shared](AuthChallengeDisposition disposition, std::optional<Credential> credential) {
            shared->onMain([state, disposition, credential] {
                if (state->cancelled) return;
                WebKitAuthenticationRequest* r = state->request;
                switch (disposition) {
                    case AuthChallengeDisposition::useCredential:
                        if (credential) {
                            WebKitCredential* c =
                                webkit_credential_new(credential->user.c_str(), credential->password.c_str(),
                                                      persistenceOf(credential->persistence));
                            webkit_authentication_request_authenticate(r, c);
                            webkit_credential_free(c);
                        } else {
                            webkit_authentication_request_authenticate(r, nullptr);
                        }
                        break;
                    case AuthChallengeDisposition::performDefaultHandling:
                        // A stored credential when the engine has one; no prompt
                        // of the engine's own.
                        webkit_authentication_request_authenticate(
                            r, webkit_authentication_request_get_proposed_credential(r));
                        break;
                    case AuthChallengeDisposition::cancelAuthenticationChallenge:
                        webkit_authentication_request_cancel(r);
                        break;
                    case AuthChallengeDisposition::rejectProtectionSpace:
                        webkit_authentication_request_authenticate(r, nullptr);
                        break;
                }
            });
        });
    if (auto delegate = navigationDelegate()) delegate->didReceiveAuthenticationChallenge(*this, challenge, completion);
    else completion(AuthChallengeDisposition::performDefaultHandling, std::nullopt);
    return true;
}

bool GtkWebView::requestPermission(WebKitPermissionRequest* request) {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return false;  // the engine's default: denied
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    // Screen capture is no camera or microphone request: the engine's default denies it.
    if (!audio && !video) return false;
    const auto type = audio && video ? MediaCaptureType::cameraAndMicrophone
                      : video        ? MediaCaptureType::camera
                                     : MediaCaptureType::microphone;
    g_object_ref(request);
    auto shared = shared_;
    auto handler = makePermissionDecisionHandler([request, shared](PermissionDecision decision) {
        shared->onMain([request, decision] {
            // Linux has no system prompt to fall back on: asking again is a denial.
            if (decision == PermissionDecision::grant) webkit_permission_request_allow(request);
            else webkit_permission_request_deny(request);
            g_object_unref(request);
        });
    });
    // The engine names neither the requesting frame nor its origin: the main
    // frame's stand in.
    const auto frame = mainFrameInfo();
    if (auto ui = uiDelegate()) ui->requestMediaCapturePermission(*this, frame.securityOrigin, frame, type, handler);
    else handler(PermissionDecision::prompt);
    return true;
}

void GtkWebView::pageApiNamesChanged(const std::string& script) {
    // A view that has loaded nothing has no document to reach: its first one
    // gets the names from the user script. Evaluating here would start its
    // web process early and, with the engine's reply, a script engine in this
    // process.
    if (!webkit_web_view_get_uri(view_)) return;
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkWebView::cookies(const std::string& url, std::function<void(std::vector<WebCookie>)> completion) {
    webkit_cookie_manager_get_cookies(
        webkit_network_session_get_cookie_manager(webkit_web_view_get_network_session(view_)), url.c_str(), nullptr,
        [](GObject* s, GAsyncResult* r, gpointer d) { cookiesReady(s, r, d, false); },
        new CookiesCompletion(std::move(completion)));
}

void GtkWebView::snapshot(std::function<void(GdkTexture*)> completion) {
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(GdkTexture*)>> completion(
                static_cast<std::function<void(GdkTexture*)>*>(data));
            GError* error = nullptr;
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) {
                g_warning("web view: snapshot failed: %s", error->message);
                g_error_free(error);
            }
            guarded("snapshot completion", [&] { (*completion)(texture); });
            if (texture) g_object_unref(texture);
        },
        new std::function<void(GdkTexture*)>(std::move(completion)));
}

void GtkWebView::saveSnapshotPng(const std::filesystem::path& file, std::function<void(bool)> completion) {
    snapshot([file, completion = std::move(completion)](GdkTexture* texture) {
        const bool saved = texture && gdk_texture_save_to_png(texture, file.c_str());
        if (completion) completion(saved);
    });
}

void GtkWebView::print(GtkWindow* parent) {
    WebKitPrintOperation* operation = webkit_print_operation_new(view_);
    g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
    webkit_print_operation_run_dialog(operation, parent);
}

void GtkWebView::printToPdf(const std::filesystem::path& file,
                            std::function<void(std::optional<std::string>)> completion) {
    WebKitPrintOperation* operation = webkit_print_operation_new(view_);
    GtkPrintSettings* settings = gtk_print_settings_new();
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, nullptr);
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);

    struct State {
        std::function<void(std::optional<std::string>)> completion;
        std::optional<std::string> error;
    };
    auto* state = new State{std::move(completion), std::nullopt};
    g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer d) {
                         static_cast<State*>(d)->error = error ? error->message : "printing failed";
                     }),
                     state);
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer d) {
                         std::unique_ptr<State> s(static_cast<State*>(d));
                         if (s->completion) guarded("print completion", [&] { s->completion(s->error); });
                         g_object_unref(op);
                     }),
                     state);
    webkit_print_operation_print(operation);
}

// ---------------------------------------------------------------------------
// Factory
// ---------------------------------------------------------------------------

DesktopWebViewFactory::DesktopWebViewFactory() : DesktopWebViewFactory(Options{}) {}

DesktopWebViewFactory::DesktopWebViewFactory(Options options)
    : shared_(std::make_shared<WebEngineShared>(std::move(options))) {}

DesktopWebViewFactory::~DesktopWebViewFactory() = default;

std::shared_ptr<WebViewPort> DesktopWebViewFactory::makeWebView(const WebViewConfiguration& configuration) {
    return makeGtkWebView(configuration);
}

std::shared_ptr<GtkWebView> DesktopWebViewFactory::makeGtkWebView(const WebViewConfiguration& configuration) {
    auto related = std::dynamic_pointer_cast<GtkWebView>(configuration.relatedWebView.lock());
    GtkWebView* opener = related.get();
    auto controller = configuration.userContentController ? configuration.userContentController
                                                          : std::make_shared<UserContentController>();
    std::shared_ptr<ContentBridge> bridge;
    if (opener) bridge = opener->bridge_;
    else bridge = shared_->bridgeFor(controller);
    auto config = configuration;
    config.userContentController = controller;
    auto view = std::make_shared<GtkWebView>(shared_, bridge, std::move(config), opener);
    bridge->addView(view);
    return view;
}

void DesktopWebViewFactory::replaceSharedUrlCache(const UrlCacheSettings& settings) {
    shared_->cache = settings;
    WebKitWebContext* context = webkit_web_context_get_default();
    const bool off = settings.memoryCapacity == 0 && settings.diskCapacity == 0;
    webkit_web_context_set_cache_model(context,
                                       off ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER : WEBKIT_CACHE_MODEL_WEB_BROWSER);
    // The new cache starts empty.
    webkit_website_data_manager_clear(
        webkit_network_session_get_website_data_manager(shared_->session),
        static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), 0,
        nullptr, nullptr, nullptr);
}

std::optional<UrlCacheSettings> DesktopWebViewFactory::sharedUrlCache() const { return shared_->cache; }

WebKitNetworkSession* DesktopWebViewFactory::networkSession() const { return shared_->session; }

void DesktopWebViewFactory::allCookies(std::function<void(std::vector<WebCookie>)> completion) {
    webkit_cookie_manager_get_all_cookies(
        webkit_network_session_get_cookie_manager(shared_->session), nullptr,
        [](GObject* s, GAsyncResult* r, gpointer d) { cookiesReady(s, r, d, true); },
        new CookiesCompletion(std::move(completion)));
}

void DesktopWebViewFactory::cookies(const std::string& url, std::function<void(std::vector<WebCookie>)> completion) {
    webkit_cookie_manager_get_cookies(
        webkit_network_session_get_cookie_manager(shared_->session), url.c_str(), nullptr,
        [](GObject* s, GAsyncResult* r, gpointer d) { cookiesReady(s, r, d, false); },
        new CookiesCompletion(std::move(completion)));
}

}  // namespace twk::platform::desktop
