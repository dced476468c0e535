#include "platform/desktop/system/DesktopDownloadPorts.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop/GObjectPtr.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/DefaultApplication.h"
#include "platform/desktop/system/SerialWorker.h"
#include "platform/desktop/system/WindowCloseKeys.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/values/Characters.h"

namespace twk::platform::desktop {

WorkerQueue::WorkerQueue(std::string name) : worker_(std::make_unique<SerialWorker>(std::move(name))) {}

WorkerQueue::~WorkerQueue() = default;

void WorkerQueue::async(Task task) { worker_->post(std::move(task)); }

void WebViewCookieStore::getAllCookies(std::function<void(std::vector<HttpCookie>)> completion) {
    factory_->allCookies(std::move(completion));
}

std::optional<std::string> WebViewCookieStore::registrableDomain(const std::string& host) const {
    const char* base = soup_tld_get_base_domain(host.c_str(), nullptr);
    return base ? std::optional<std::string>(base) : std::nullopt;
}

void WebViewCookieStore::getCookies(const std::string& url, const std::optional<std::string>& askingPage,
                                    std::function<void(std::vector<HttpCookie>)> completion) {
    // A cross-site request carries none: the engine is asked for no URL, and
    // answers with nothing on a later turn, as for any other text.
    const bool sent = !askingPage ||
                      isSameSite(url, *askingPage, [this](const std::string& host) { return registrableDomain(host); });
    factory_->cookies(sent ? url : std::string(), std::move(completion));
}

namespace {

// How much of a file's name a preview's reader name takes.
constexpr std::size_t kPreviewNameBytes = 512;

// Content rules that block every load but the file itself (and the engine's
// own PDF viewer), so a previewed document reaches nothing on the network.
constexpr const char* kLocalOnlyRules =
    R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}},)"
    R"({"trigger":{"url-filter":"^file:"},"action":{"type":"ignore-previous-rules"}},)"
    R"({"trigger":{"url-filter":"^webkit-pdfjs-viewer:"},"action":{"type":"ignore-previous-rules"}}])";

// The rules compiled once a run (the engine compiles them off the main
// thread); previews asked for meanwhile wait for them. A failed compilation
// answers its waiters with none and is tried again by the next preview.
struct LocalOnlyFilter {
    WebKitUserContentFilter* filter = nullptr;
    std::vector<std::function<void(WebKitUserContentFilter*)>> waiting;
};

LocalOnlyFilter& localOnlyFilter() {
    static LocalOnlyFilter state;
    return state;
}

void withLocalOnlyFilter(std::function<void(WebKitUserContentFilter*)> use) {
    auto& state = localOnlyFilter();
    if (state.filter) {
        use(state.filter);
        return;
    }
    state.waiting.push_back(std::move(use));
    if (state.waiting.size() > 1) return;  // being compiled
    const auto folder = userCacheFolder() / "preview-filters";
    // The store's reference is the callback's, which adopts it.
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    const auto rules =
        GOwned<GBytes, g_bytes_unref>::adopt(g_bytes_new_static(kLocalOnlyRules, std::strlen(kLocalOnlyRules)));
    webkit_user_content_filter_store_save(
        store, "local-only", rules.get(), nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer) {
            const auto store =
                GObjectPtr<WebKitUserContentFilterStore>::adopt(WEBKIT_USER_CONTENT_FILTER_STORE(source));
            auto& state = localOnlyFilter();
            GErrorPtr error;
            state.filter = webkit_user_content_filter_store_save_finish(store.get(), result, error.out());
            if (!state.filter)
                g_message("the preview's network rules failed: %s", error ? error->message : "unknown error");
            auto waiting = std::move(state.waiting);
            state.waiting.clear();
            for (auto& use : waiting) use(state.filter);
        },
        nullptr);
}

}  // namespace

bool DesktopDocumentPreview::showsInApp(const std::string& contentType) {
    return contentType == "application/pdf" || contentType.starts_with("image/") || contentType.starts_with("text/");
}

void DesktopDocumentPreview::present(const std::filesystem::path& file, bool) {
    const auto uri = GText::adopt(g_file_get_uri(GObjectPtr<GFile>::adopt(g_file_new_for_path(file.c_str())).get()));
    gboolean uncertain = FALSE;
    const auto type = GText::adopt(g_content_type_guess(file.c_str(), nullptr, 0, &uncertain));
    const auto mime = GText::adopt(type ? g_content_type_get_mime_type(type.get()) : nullptr);
    const std::string contentType = mime ? mime.get() : "";

    if (showsInApp(contentType)) {
        GtkWidget* window = gtk_window_new();
        gtk_window_set_title(GTK_WINDOW(window), file.filename().c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), 720, 900);
        if (GtkWindow* parent = mainWindow_ ? mainWindow_() : nullptr) {
            gtk_window_set_transient_for(GTK_WINDOW(window), parent);
            gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
        }
        // A downloaded document is shown, not run: scripts off (the engine's
        // PDF viewer is a script of its own, so PDFs keep them), no windows
        // opened by scripts, and no network beyond the file.
        const auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
        webkit_settings_set_enable_javascript(settings.get(), contentType == "application/pdf");
        webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
        const auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(),
                                                  "user-content-manager", content.get(), nullptr));
        gtk_window_set_child(GTK_WINDOW(window), view);
        // Read by the document it shows (a reader has the view's type
        // otherwise); the name comes from outside, so it is plain and bounded.
        std::string name = shortenedText(plainName(file.filename().string()), kPreviewNameBytes);
        if (name.empty()) name = "Document";
        gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
        closeOnEscapeAndCtrlW(GTK_WINDOW(window));
        gtk_window_present(GTK_WINDOW(window));
        withLocalOnlyFilter([held = sharedRef(view), uri = std::string(uri.get())](WebKitUserContentFilter* filter) {
            const auto view = std::move(*held);
            // Nothing loads without the rules, nor into a window closed meanwhile.
            if (!filter) g_message("%s is not shown: the preview could not be kept off the network", uri.c_str());
            else if (gtk_widget_get_parent(view.get())) {
                auto* web = WEBKIT_WEB_VIEW(view.get());
                webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(web), filter);
                webkit_web_view_load_uri(web, uri.c_str());
            }
        });
    } else {
        GErrorPtr error;
        if (!launchDefaultApplication(uri.get(), nullptr, error.out()))
            g_message("no application opens %s: %s", uri.get(), error ? error->message : "unknown error");
    }
}

}  // namespace twk::platform::desktop
