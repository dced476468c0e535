#include "platform/desktop/web/WebEngineSession.h"

#include <libsoup/soup.h>
#include <sqlite3.h>
#include <webkit/webkit.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/DatabaseAside.h"
#include "platform/Services.h"
#include "platform/desktop/web/ContentBridge.h"
#include "platform/desktop/web/EngineDownloads.h"

namespace twk::platform::desktop {

namespace {

// What is wrong with the SQLite database `file` by SQLite's own quick check;
// none when it is sound, missing, or cannot be looked at for another reason
// (in use, no permission), which the check leaves to whoever opens it next.
// Called once the kinds of its files are known to be sound (see
// databaseFileDamage and setWrongFilesBesideAside): nothing here can wait on a
// FIFO.
// A hot journal left by a killed run is rolled back first, as any open does.
std::optional<std::string> databaseDamage(const std::filesystem::path& file) {
    // A first start has no store: SQLite is not set up for nothing.
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return std::nullopt;
    sqlite3* db = nullptr;
    std::optional<std::string> damage;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            if (!verdict || std::string_view(verdict) != "ok") damage = verdict ? verdict : "no verdict";
        } else if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
            damage = sqlite3_errmsg(db);
        }
        sqlite3_finalize(check);
    }
    sqlite3_close_v2(db);
    return damage;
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
    GErrorPtr error;
    auto* manager = WEBKIT_COOKIE_MANAGER(source);
    GList* list = all ? webkit_cookie_manager_get_all_cookies_finish(manager, result, error.out())
                      : webkit_cookie_manager_get_cookies_finish(manager, result, error.out());
    std::vector<WebCookie> cookies;
    for (GList* l = list; l; l = l->next) cookies.push_back(cookieOf(static_cast<SoupCookie*>(l->data)));
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    if (error) g_warning("web view: reading cookies failed: %s", error->message);
    if (*completion) guarded("cookie completion", [&] { (*completion)(std::move(cookies)); });
}

bool isWebUrl(const std::string& url) {
    const auto scheme = GText::adopt(g_uri_parse_scheme(url.c_str()));
    return scheme && (g_ascii_strcasecmp(scheme.get(), "http") == 0 || g_ascii_strcasecmp(scheme.get(), "https") == 0);
}

// The cookies `manager` would send with a request for `url`, or (no URL) all
// of them. Always answered on a later turn of the main loop.
void readCookies(WebKitCookieManager* manager, const std::optional<std::string>& url, CookiesCompletion completion) {
    auto* data = new CookiesCompletion(std::move(completion));
    if (url && !isWebUrl(*url)) {
        // No request for it could carry a cookie; the engine is not asked.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer d) -> gboolean {
                auto& completion = *static_cast<CookiesCompletion*>(d);
                if (completion) guarded("cookie completion", [&] { completion({}); });
                return G_SOURCE_REMOVE;
            },
            data, [](gpointer d) { delete static_cast<CookiesCompletion*>(d); });
    } else if (url) {
        webkit_cookie_manager_get_cookies(
            manager, url->c_str(), nullptr,
            [](GObject* s, GAsyncResult* r, gpointer d) { cookiesReady(s, r, d, false); }, data);
    } else {
        webkit_cookie_manager_get_all_cookies(
            manager, nullptr, [](GObject* s, GAsyncResult* r, gpointer d) { cookiesReady(s, r, d, true); }, data);
    }
}

// A cookie store the engine cannot read or write it never mends: it starts,
// keeps no cookie past the process and says only "file is not a database" or
// "disk I/O error" now and then, so the user is signed out at every start; a
// FIFO beside it holds the start for good. Before the engine opens it, a
// damaged store is set aside beside it, with one console line, and the
// engine makes a new one; what is wrong beside a sound store (a FIFO or a
// folder as its journal) goes alone, and the store keeps its cookies. Where
// what is wrong cannot be moved (a folder that cannot be written), the engine
// is not given the store: a FIFO there would hold its network process, and
// every page with it. False then: the cookies last for this run only.
bool keepCookieStore(const std::filesystem::path& file, Console& console) {
    for (const auto& wrong : setWrongFilesBesideAside(file, "damaged")) {
        if (!wrong.aside) {
            console.log("Cookie store: " + wrong.file.string() + " is " + wrong.kind +
                        " and cannot be moved aside: " + wrong.error + "; cookies last for this run only");
            return false;
        }
        console.log("Cookie store: " + wrong.file.string() + " is " + wrong.kind + "; moved to " +
                    wrong.aside->string() + ", the store is kept");
    }
    auto damage = databaseFileDamage(file);
    if (!damage) damage = databaseDamage(file);
    if (!damage) return true;
    std::string error;
    if (const auto aside = setDatabaseAside(file, "damaged", error)) {
        console.log("Cookie store: " + file.string() + " is damaged (" + *damage + "); moved to " + aside->string() +
                    ", sites start without their cookies");
        return true;
    }
    console.log("Cookie store: " + file.string() + " is damaged (" + *damage + ") and cannot be moved aside: " + error +
                "; cookies last for this run only");
    return false;
}

}  // namespace

void DesktopWebViewFactory::keepAccessibilityBusFolder() {
    const auto folder = std::filesystem::path(g_get_user_runtime_dir()) / "at-spi";
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        g_message("web view: cannot make %s: %s", folder.c_str(), g_strerror(errno));
}

// ---------------------------------------------------------------------------
// What the views of one factory share
// ---------------------------------------------------------------------------

WebEngineShared::WebEngineShared(DesktopWebViewFactory::Options o) : options(std::move(o)) {
    DesktopWebViewFactory::keepAccessibilityBusFolder();
    if (options.ephemeral) {
        session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    } else if (options.dataDirectory || options.cacheDirectory) {
        for (const auto& folder : {options.dataDirectory, options.cacheDirectory}) {
            std::error_code error;
            if (folder) std::filesystem::create_directories(*folder, error);
            if (error) g_message("web view: cannot make %s: %s", folder->c_str(), error.message().c_str());
        }
        const bool keepCookies =
            options.dataDirectory &&
            keepCookieStore(*options.dataDirectory / kCookieDatabase, options.console ? *options.console : console());
        const auto data = options.dataDirectory ? options.dataDirectory->string() : std::string();
        const auto cache = options.cacheDirectory ? options.cacheDirectory->string() : std::string();
        session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(
            options.dataDirectory ? data.c_str() : nullptr, options.cacheDirectory ? cache.c_str() : nullptr));
        // The engine keeps cookies in memory unless told where to store them:
        // without this, a cookie meant to last 30 days is gone at the next start.
        if (keepCookies) {
            const auto file = (*options.dataDirectory / kCookieDatabase).string();
            webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session.get()),
                                                         file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        }
    } else {
        session = GObjectPtr<WebKitNetworkSession>::ref(webkit_network_session_get_default());
    }
    giveDownloadsTheUserMode(session.get());
}

void WebEngineShared::onMain(std::function<void()> fn) const {
    if (std::this_thread::get_id() == mainThread) guarded("answer", fn);
    else later(std::move(fn));
}

void WebEngineShared::later(std::function<void()> fn) const { runLater(std::move(fn)); }

void runLater(std::function<void()> fn) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            guarded("answer", *static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::shared_ptr<ContentBridge> WebEngineShared::bridgeFor(const std::shared_ptr<UserContentController>& controller) {
    std::erase_if(bridges, [](const auto& entry) { return entry.second.expired(); });
    if (auto it = bridges.find(controller.get()); it != bridges.end())
        if (auto bridge = it->second.lock()) return bridge;
    auto bridge = std::make_shared<ContentBridge>(controller);
    bridge->listen();
    bridges[controller.get()] = bridge;
    return bridge;
}

GObjectPtr<WebKitSettings> WebEngineShared::newSettings(const WebViewConfiguration& configuration) const {
    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    webkit_settings_set_enable_media_stream(settings.get(), TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings.get(), options.mockCaptureDevices);
    webkit_settings_set_media_playback_allows_inline(settings.get(), configuration.allowsInlineMediaPlayback);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    return settings;
}

// ---------------------------------------------------------------------------
// A view's settings and agent
// ---------------------------------------------------------------------------

void GtkWebView::setPreferences(const WebPreferences& preferences) {
    WebViewBase::setPreferences(preferences);
    // Only the page's own scripts follow the switch: the adapter's scripts and
    // the app's evaluations keep running, as on the platform.
    webkit_settings_set_enable_javascript_markup(settings_.get(), preferences.javaScriptEnabled);
    webkit_settings_set_javascript_can_open_windows_automatically(settings_.get(),
                                                                  preferences.javaScriptCanOpenWindowsAutomatically);
}

void GtkWebView::setCustomUserAgent(std::optional<std::string> agent) {
    // An empty agent gives the engine's own, as on the platform.
    webkit_settings_set_user_agent(settings_.get(), agent && !agent->empty() ? agent->c_str() : nullptr);
    WebViewBase::setCustomUserAgent(std::move(agent));
}

void GtkWebView::setAllowsBackForwardNavigationGestures(bool allowed) {
    webkit_settings_set_enable_back_forward_navigation_gestures(settings_.get(), allowed);
}

void GtkWebView::cookies(const std::string& url, std::function<void(std::vector<WebCookie>)> completion) {
    readCookies(webkit_network_session_get_cookie_manager(webkit_web_view_get_network_session(view_.get())), url,
                std::move(completion));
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
    auto view =
        std::make_shared<GtkWebView>(shared_, bridge, std::move(config), opener, opener ? nullptr : processAnchor());
    bridge->addView(view);
    std::erase_if(shared_->views, [](const auto& w) { return w.expired(); });
    shared_->views.push_back(view);
    return view;
}

void DesktopWebViewFactory::endPages() {
    shared_->pagesEnded = true;
    // The engine kills the process before it closes its connection to it:
    // the page cannot hear that the app has gone.
    for (const auto& weak : shared_->views)
        if (const auto view = weak.lock()) webkit_web_view_terminate_web_process(view->webKitView());
    if (processAnchor_) webkit_web_view_terminate_web_process(processAnchor_.get());
}

WebKitWebView* DesktopWebViewFactory::processAnchor() {
    // Never loads nor shows anything: its page stays without a URL, which is
    // what keeps each related view's first load in its process.
    if (!processAnchor_) {
        const auto settings = shared_->newSettings(WebViewConfiguration{});
        processAnchor_ = GObjectPtr<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "network-session", shared_->session.get(), "settings", settings.get(), nullptr))));
    }
    return processAnchor_.get();
}

void DesktopWebViewFactory::replaceSharedUrlCache(const UrlCacheSettings& settings) {
    shared_->cache = settings;
    WebKitWebContext* context = webkit_web_context_get_default();
    const bool off = settings.memoryCapacity == 0 && settings.diskCapacity == 0;
    webkit_web_context_set_cache_model(context,
                                       off ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER : WEBKIT_CACHE_MODEL_WEB_BROWSER);
    // The new cache starts empty.
    webkit_website_data_manager_clear(
        webkit_network_session_get_website_data_manager(shared_->session.get()),
        static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), 0,
        nullptr, nullptr, nullptr);
}

std::optional<UrlCacheSettings> DesktopWebViewFactory::sharedUrlCache() const { return shared_->cache; }

WebKitNetworkSession* DesktopWebViewFactory::networkSession() const { return shared_->session.get(); }

void DesktopWebViewFactory::allCookies(std::function<void(std::vector<WebCookie>)> completion) {
    readCookies(webkit_network_session_get_cookie_manager(shared_->session.get()), std::nullopt, std::move(completion));
}

void DesktopWebViewFactory::cookies(const std::string& url, std::function<void(std::vector<WebCookie>)> completion) {
    readCookies(webkit_network_session_get_cookie_manager(shared_->session.get()), url, std::move(completion));
}

}  // namespace twk::platform::desktop
