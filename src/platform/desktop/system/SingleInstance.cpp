#include "platform/desktop/system/SingleInstance.h"

#include <gio/gio.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/desktop/GObjectPtr.h"
#include "platform/values/BoundedJson.h"

namespace twk::platform::desktop::single_instance {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPushAction = "push";
constexpr const char* kShortcutAction = "shortcut";
constexpr const char* kAloneLine =
    "tarnwick: no session bus, so this instance runs alone (a second one cannot hand it URLs)";
// A later process's request travels as the words of a command line, each
// one thing to hand over: never an option, so that nothing takes it as one.
constexpr std::string_view kUrlWord = "url=";
constexpr std::string_view kPushWord = "push=";
constexpr std::string_view kShortcutWord = "shortcut=";
// The most words of one request that are read; a quick action's id is short.
constexpr std::size_t kMaxRequestWords = 256;
constexpr std::size_t kMaxShortcutBytes = 64;

using Handler = std::function<Refusal(const std::string&)>;

// What is refused before a handler hears of it.
Refusal urlRefusal(const std::string& url) {
    if (url.empty() || url.size() > kMaxUrlBytes)
        return "dropped an opened URL longer than " + std::to_string(kMaxUrlBytes) + " bytes";
    return std::nullopt;
}
Refusal shortcutRefusal(const std::string& id) {
    if (id.size() > kMaxShortcutBytes) return "no quick action of " + std::to_string(id.size()) + " bytes";
    return std::nullopt;
}
// The payload as compact JSON text, or why not.
Refusal pushRefusal(const std::string& text, std::string& payload) {
    std::string error;
    auto checked = checkPushPayload(text, error);
    if (!checked) return "push payload refused: " + error;
    payload = std::move(*checked);
    return std::nullopt;
}

// What is handed over through the bus (a launcher's open, an action) has no
// one to answer: what is refused here is said in the running app's standard
// error, and a handler says its own refusals in the app's console.
void sayRefusal(const Refusal& refusal) {
    if (refusal) g_printerr("tarnwick: %s\n", refusal->c_str());
}

void addStringAction(GApplication* app, const char* name, std::function<void(const std::string&)> handler) {
    const auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(name, G_VARIANT_TYPE_STRING));
    auto* held = new std::function<void(const std::string&)>(std::move(handler));
    g_signal_connect_data(
        action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
            gsize length = 0;
            const char* text = g_variant_get_string(parameter, &length);
            auto& call = *static_cast<std::function<void(const std::string&)>*>(data);
            if (call) call(std::string(text, length));
        }),
        held, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(const std::string&)>*>(data); },
        GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
}

Refusal takeUrl(const Handlers& h, const std::string& url) {
    if (auto refusal = urlRefusal(url)) return refusal;
    return h.openUrl ? h.openUrl(url) : std::nullopt;
}

Refusal takePush(const Handlers& h, const std::string& text) {
    std::string payload;
    if (auto refusal = pushRefusal(text, payload)) return refusal;
    return h.push ? h.push(payload) : std::nullopt;
}

Refusal takeShortcut(const Handlers& h, const std::string& id) {
    if (auto refusal = shortcutRefusal(id)) return refusal;
    return h.shortcut ? h.shortcut(id) : std::nullopt;
}

// A later process's request, in the running instance: each word handed over,
// each refusal a line in the later process's standard error, and the status
// it ends with 1 when there was one.
int takeRequest(const Handlers& h, GApplicationCommandLine* line) {
    gint count = 0;
    auto words = GOwned<gchar*, g_strfreev>::adopt(g_application_command_line_get_arguments(line, &count));
    int status = 0;
    const auto refuse = [&](const std::string& why) {
        g_application_command_line_printerr(line, "tarnwick: %s\n", why.c_str());
        status = 1;
    };
    // The first word names the program.
    for (gint i = 1; i < count; ++i) {
        if (static_cast<std::size_t>(i) > kMaxRequestWords) {
            refuse("the running app took the first " + std::to_string(kMaxRequestWords) + " of " +
                   std::to_string(count - 1) + " requests");
            break;
        }
        const std::string_view word(words.get()[i]);
        Refusal refusal;
        if (word.starts_with(kUrlWord)) refusal = takeUrl(h, std::string(word.substr(kUrlWord.size())));
        else if (word.starts_with(kPushWord)) refusal = takePush(h, std::string(word.substr(kPushWord.size())));
        else if (word.starts_with(kShortcutWord))
            refusal = takeShortcut(h, std::string(word.substr(kShortcutWord.size())));
        else refusal = "not a request the running app takes";
        if (refusal) refuse(*refusal);
    }
    return status;
}

}  // namespace

void prepare(GApplication* app, Handlers handlers) {
    g_application_set_flags(app, GApplicationFlags(g_application_get_flags(app) | G_APPLICATION_HANDLES_OPEN |
                                                   G_APPLICATION_HANDLES_COMMAND_LINE));
    auto* held = new Handlers(std::move(handlers));
    g_object_set_data_full(
        G_OBJECT(app), "twk-single-instance", held, +[](gpointer data) { delete static_cast<Handlers*>(data); });
    g_signal_connect(app, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer data) {
                         auto& h = *static_cast<Handlers*>(data);
                         for (gint i = 0; i < count; ++i) {
                             const auto uri = GText::adopt(g_file_get_uri(files[i]));
                             const std::string url = uri ? uri.get() : "";
                             const auto refusal = urlRefusal(url);
                             sayRefusal(refusal);
                             if (!refusal && h.openUrl) h.openUrl(url);
                         }
                     }),
                     held);
    // This process's own start is an activation; a later process's is its request.
    g_signal_connect(app, "command-line",
                     G_CALLBACK(+[](GApplication* app, GApplicationCommandLine* line, gpointer data) -> gint {
                         if (g_application_command_line_get_is_remote(line))
                             return takeRequest(*static_cast<Handlers*>(data), line);
                         g_application_activate(app);
                         return 0;
                     }),
                     held);
    addStringAction(app, kPushAction, [held](const std::string& text) {
        std::string payload;
        const auto refusal = pushRefusal(text, payload);
        sayRefusal(refusal);
        if (!refusal && held->push) held->push(payload);
    });
    addStringAction(app, kShortcutAction, [held](const std::string& id) {
        const auto refusal = shortcutRefusal(id);
        sayRefusal(refusal);
        if (!refusal && held->shortcut) held->shortcut(id);
    });
}

Role registerApplication(GApplication* app, Console& console) {
    GErrorPtr error;
    // Told before registering: a running-alone app may fail to start its
    // toolkit right after, and the line must be out by then.
    const bool hasBus =
        static_cast<bool>(GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)));
    if (!hasBus) console.log(kAloneLine);
    if (!g_application_register(app, nullptr, error.out())) {
        console.log(std::string("tarnwick: could not register on the session bus (") +
                    (error ? error->message : "unknown error") + "), so this instance runs alone");
        return Role::alone;
    }
    if (g_application_get_is_remote(app)) return Role::remote;
    if (!g_application_get_dbus_connection(app)) {
        if (hasBus) console.log(kAloneLine);
        return Role::alone;
    }
    return Role::primary;
}

bool runsElsewhere(GApplication* app, Console& console) {
    const auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    const char* id = g_application_get_application_id(app);
    if (!bus) console.log(kAloneLine);
    if (!bus || !id) return false;
    const auto reply = GOwned<GVariant, g_variant_unref>::adopt(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", id), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

int handOver(GApplication* app, const Request& request) {
    std::vector<std::string> words{"tarnwick"};
    for (const auto& url : request.urls) words.push_back(std::string(kUrlWord) + url);
    if (request.pushPayload) words.push_back(std::string(kPushWord) + *request.pushPayload);
    if (request.shortcut) words.push_back(std::string(kShortcutWord) + *request.shortcut);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The run sends the words to the running instance, prints what it
    // answers, and lets go of the registration, as the end of any run does.
    return g_application_run(app, static_cast<int>(words.size()), argv.data());
}

void endRemoteRegistration(GApplication* app) {
    if (!g_application_get_is_registered(app) || !g_application_get_is_remote(app)) return;
    // Only a run lets go of the registration. Its handling of the command
    // line is stopped before it sends anything: there is nothing to hand over.
    const gulong handler =
        g_signal_connect(app, "handle-local-options",
                         G_CALLBACK(+[](GApplication*, GVariantDict*, gpointer) -> gint { return 0; }), nullptr);
    g_application_run(app, 0, nullptr);
    g_signal_handler_disconnect(app, handler);
}

std::optional<std::string> checkPushPayload(const std::string& text, std::string& error) {
    if (text.size() > kMaxPushPayloadBytes) {
        error = "larger than " + std::to_string(kMaxPushPayloadBytes) + " bytes";
        return std::nullopt;
    }
    auto parsed = parseBoundedJson(text);
    if (!parsed.value || !parsed.value->is_object()) {
        error = parsed.failure == JsonParseFailure::tooDeep ? parsed.message : "not a JSON object";
        return std::nullopt;
    }
    return parsed.value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> readPushPayload(const fs::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    std::string text;
    text.resize(kMaxPushPayloadBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return checkPushPayload(text, error);
}

}  // namespace twk::platform::desktop::single_instance
