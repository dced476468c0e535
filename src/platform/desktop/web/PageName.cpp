#include "platform/desktop/web/PageName.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/desktop/GObjectPtr.h"
#include "platform/values/Characters.h"

namespace twk::platform::desktop {

namespace {

// How much of a page's title a name takes: the page sets it, as long as it likes.
constexpr std::size_t kNameBytes = 512;

void nameNow(GObject* object, GParamSpec*, gpointer) {
    auto* view = WEBKIT_WEB_VIEW(object);
    const std::string name = pageAccessibleName(webkit_web_view_get_title(view), webkit_web_view_get_uri(view));
    gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

}  // namespace

std::string pageAccessibleName(const char* title, const char* uri) {
    if (title && *title) return shortenedText(title, kNameBytes);
    if (uri && *uri) {
        auto parsed = GOwned<GUri, g_uri_unref>::adopt(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
        const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
        if (host && *host) return host;
    }
    return "Web page";
}

void nameByItsPage(WebKitWebView* view) {
    g_signal_connect(view, "notify::title", G_CALLBACK(nameNow), nullptr);
    g_signal_connect(view, "notify::uri", G_CALLBACK(nameNow), nullptr);
    nameNow(G_OBJECT(view), nullptr, nullptr);
}

}  // namespace twk::platform::desktop
