#include "platform/desktop/web/PageName.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstring>
#include <optional>
#include <utility>

#include "platform/desktop/GObjectPtr.h"
#include "platform/values/BoundedJson.h"
#include "platform/values/Characters.h"

namespace twk::platform::desktop {

namespace {

// How much of a page's title a name takes: the page sets it, as long as it likes.
constexpr std::size_t kNameBytes = 512;
// How much of it is cleaned for that: what is taken out rarely comes to more.
constexpr std::size_t kCleanedBytes = 16 * 1024;
constexpr const char* kUnnamed = "Web page";

// The engine hands a page's title over as a C string, which ends at the first
// NUL the page put in it ("a\0b" reads "a"). The page's own document.title
// holds all of it: read, at most 4096 UTF-16 units, in a script world of the
// app's own, where the page's scripts cannot change what it answers.
// It comes back as the message of what the script throws, the title as a JSON
// string after a marker (the message is a C string too): a value the script
// returned would come back as a script value, and the first one read starts
// a script engine in this process, some 6 MiB more at start-up for a name.
constexpr const char* kTitleScript =
    "throw 'twk-page-title ' + JSON.stringify(document.title.slice(0, 4096).toWellFormed())";
constexpr const char* kTitleWorld = "twk-page-name";
// The message starts with the script's place, named by this address and not
// the page's, so that nothing before the marker is the page's.
constexpr const char* kTitleSource = "twk-page-name:";
constexpr std::string_view kTitleMarker = "twk-page-title \"";
// Far more than 4096 units written as JSON take.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

constexpr const char* kNamingKey = "twk-page-naming";

struct Naming {
    bool held = false;     // holdPageFromReaders
    bool reading = false;  // a read of document.title is under way
    bool again = false;    // the page changed while it was read: read once more
    std::string name;      // the name given last
};

Naming& namingOf(WebKitWebView* view) {
    auto* naming = static_cast<Naming*>(g_object_get_data(G_OBJECT(view), kNamingKey));
    if (!naming) {
        naming = new Naming;
        g_object_set_data_full(
            G_OBJECT(view), kNamingKey, naming, +[](gpointer data) { delete static_cast<Naming*>(data); });
    }
    return *naming;
}

void setName(WebKitWebView* view, Naming& naming, std::string name) {
    if (name == naming.name) return;
    naming.name = std::move(name);
    gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, naming.name.c_str(), -1);
}

void readTitle(WebKitWebView* view);

// The title in the script's answer: none when the script did not get that
// far (no document, its process gone).
std::optional<std::string> titleOf(const GError* answer) {
    if (!answer || !answer->message) return std::nullopt;
    const std::string_view message(answer->message, strnlen(answer->message, kMaxAnswerBytes + 1));
    const auto at = message.find(kTitleMarker);
    if (message.size() > kMaxAnswerBytes || at == std::string_view::npos) return std::nullopt;
    auto parsed = parseBoundedJson(message.substr(at + kTitleMarker.size() - 1));
    if (!parsed.value || !parsed.value->is_string()) return std::nullopt;
    return parsed.value->get<std::string>();
}

// The engine's call keeps the view alive until this has run.
void titleRead(GObject* source, GAsyncResult* result, gpointer) {
    auto* view = WEBKIT_WEB_VIEW(source);
    GErrorPtr answer;
    // Always thrown: no value comes.
    [[maybe_unused]] const auto none =
        GObjectPtr<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(view, result, answer.out()));
    Naming& naming = namingOf(view);
    naming.reading = false;
    if (naming.held) return;
    if (naming.again) return readTitle(view);
    // Not read: the engine's title stays the name.
    const auto title = titleOf(answer.get());
    if (!title) return;
    setName(view, naming, pageAccessibleName(*title, webkit_web_view_get_uri(view)));
}

void readTitle(WebKitWebView* view) {
    Naming& naming = namingOf(view);
    if (naming.reading) {
        naming.again = true;
        return;
    }
    naming.reading = true;
    naming.again = false;
    webkit_web_view_evaluate_javascript(view, kTitleScript, -1, kTitleWorld, kTitleSource, nullptr, titleRead, nullptr);
}

void nameNow(GObject* object, GParamSpec*, gpointer) {
    auto* view = WEBKIT_WEB_VIEW(object);
    Naming& naming = namingOf(view);
    if (naming.held) return;
    const char* title = webkit_web_view_get_title(view);
    const char* uri = webkit_web_view_get_uri(view);
    setName(view, naming, pageAccessibleName(title ? title : "", uri));
    // Only a view with a page: a script would start the process of one without.
    if (uri && *uri) readTitle(view);
}

}  // namespace

std::string pageAccessibleName(std::string_view title, const char* uri) {
    const std::string cleaned = plainName(utf8Prefix(title, kCleanedBytes));
    if (!cleaned.empty()) return shortenedText(cleaned, kNameBytes);
    if (uri && *uri) {
        auto parsed = GOwned<GUri, g_uri_unref>::adopt(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
        const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
        if (host && *host) return host;
    }
    return kUnnamed;
}

void nameByItsPage(WebKitWebView* view) {
    g_signal_connect(view, "notify::title", G_CALLBACK(nameNow), nullptr);
    g_signal_connect(view, "notify::uri", G_CALLBACK(nameNow), nullptr);
    nameNow(G_OBJECT(view), nullptr, nullptr);
}

void holdPageFromReaders(WebKitWebView* view, bool held) {
    Naming& naming = namingOf(view);
    if (naming.held == held) return;
    naming.held = held;
    // Named before it leaves the tree, and again before it comes back.
    if (held) setName(view, naming, kUnnamed);
    else nameNow(G_OBJECT(view), nullptr, nullptr);
}

}  // namespace twk::platform::desktop
