/*
 * Follows a session's downloads by signal: the session reports each new download, whose own
 * "failed" and "finished" handlers then decide whether its file gets the new mode. What must be
 * remembered is kept as marks on the GObjects themselves, so it goes when they do.
 */
#include "platform/desktop/web/EngineDownloads.h"

#include <webkit/webkit.h>

#include "platform/PrivateFolder.h"

namespace twk::platform::desktop {

namespace {

constexpr const char* kWatched = "twk-downloads-user-mode";
constexpr const char* kFailed = "twk-download-failed";

void downloadFailed(WebKitDownload* download, GError*, gpointer) {
    // Any non-null pointer serves as the mark, since g_object_get_data answers null for a key
    // never set.
    g_object_set_data(G_OBJECT(download), kFailed, GINT_TO_POINTER(1));
}

// After "failed" when it failed: the file named may then be another one,
// kept because the download would not replace it.
void downloadFinished(WebKitDownload* download, gpointer) {
    if (g_object_get_data(G_OBJECT(download), kFailed)) return;
    if (const char* destination = webkit_download_get_destination(download)) giveUserFileMode(destination);
}

void downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "failed", G_CALLBACK(downloadFailed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(downloadFinished), nullptr);
}

}  // namespace

void giveDownloadsTheUserMode(WebKitNetworkSession* session) {
    // Without this mark, a second call would connect downloadStarted again and each download would
    // be handled twice.
    if (!session || g_object_get_data(G_OBJECT(session), kWatched)) return;
    g_object_set_data(G_OBJECT(session), kWatched, GINT_TO_POINTER(1));
    g_signal_connect(session, "download-started", G_CALLBACK(downloadStarted), nullptr);
}

}  // namespace twk::platform::desktop
