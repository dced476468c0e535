/*
 * Desktop side of the download ports: background work goes to a SerialWorker, cookie reads are
 * passed on to the web view factory, and a file is either shown in a window with its own WebKit
 * view or handed to the default application for its URI. The choice between window and application
 * rests on the MIME type guessed in present().
 */
#include "platform/desktop/DesktopDownloadPorts.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/desktop/GtkWebView.h"
#include "platform/desktop/SerialWorker.h"

namespace twk::platform::desktop {

WorkerQueue::WorkerQueue(std::string name) : worker_(std::make_unique<SerialWorker>(std::move(name))) {}

WorkerQueue::~WorkerQueue() = default;

void WorkerQueue::async(Task task) { worker_->post(std::move(task)); }

void WebViewCookieStore::getAllCookies(std::function<void(std::vector<HttpCookie>)> completion) {
    factory_->allCookies(std::move(completion));
}

bool DesktopDocumentPreview::showsInApp(const std::string& contentType) {
    return contentType == "application/pdf" || contentType.starts_with("image/") || contentType.starts_with("text/");
}

void DesktopDocumentPreview::present(const std::filesystem::path& file, bool) {
    GFile* gfile = g_file_new_for_path(file.c_str());
    char* uri = g_file_get_uri(gfile);
    g_object_unref(gfile);
    gboolean uncertain = FALSE;
    // No file data is passed, so the guess rests on the name: report.pdf counts as a PDF whatever
    // its bytes hold. If no type comes out, contentType stays empty and another application gets
    // the file.
    char* type = g_content_type_guess(file.c_str(), nullptr, 0, &uncertain);
    char* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    const std::string contentType = mime ? mime : "";
    g_free(mime);
    g_free(type);

    if (showsInApp(contentType)) {
        GtkWidget* window = gtk_window_new();
        gtk_window_set_title(GTK_WINDOW(window), file.filename().c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), 720, 900);
        // Without a parent the preview is an independent window.
        if (GtkWindow* parent = mainWindow_ ? mainWindow_() : nullptr) {
            gtk_window_set_transient_for(GTK_WINDOW(window), parent);
            gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
        }
        GtkWidget* view = webkit_web_view_new();
        gtk_window_set_child(GTK_WINDOW(window), view);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
        gtk_window_present(GTK_WINDOW(window));
    } else {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
            g_message("no application opens %s: %s", uri, error ? error->message : "unknown error");
            g_clear_error(&error);
        }
    }
    g_free(uri);
}

}  // namespace twk::platform::desktop
