#include "platform/desktop/system/SingleInstance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/desktop/GObjectPtr.h"
#include "platform/values/BoundedJson.h"
#include "platform/values/Characters.h"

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
// The configuration the later process was started with: "config=DIGEST:PATH".
constexpr std::string_view kConfigurationWord = "config=";
constexpr std::size_t kDigestHexDigits = 64;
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

std::string configurationWord(const Configuration& configuration) {
    return std::string(kConfigurationWord) + configuration.digest + ":" + configuration.path;
}

// The configuration a configuration word names; none for a word not made so.
std::optional<Configuration> readConfigurationWord(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    Configuration configuration{std::string(text.substr(colon + 1)), std::string(text.substr(0, colon))};
    const auto& digest = configuration.digest;
    const bool digestRead =
        digest.empty() || (digest.size() == kDigestHexDigits && std::all_of(digest.begin(), digest.end(), [](char c) {
                               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                           }));
    if (!digestRead || configuration.path.empty() || configuration.path.size() > kMaxConfigurationPathBytes)
        return std::nullopt;
    return configuration;
}

// The same text is the same configuration, wherever it lies; a file that
// cannot be read is the same only as itself.
bool sameConfiguration(const Configuration& a, const Configuration& b) {
    if (!a.digest.empty() || !b.digest.empty()) return a.digest == b.digest;
    return a.path == b.path;
}

// Tells a later process started with the configuration `given` that the
// running instance `id` shows another one, and what became of the rest of
// its request: `handed` things, `refused` of them not taken.
std::string otherConfigurationLine(const std::string& id, const Configuration& running, const Configuration& given,
                                   std::size_t handed, std::size_t refused) {
    std::string line = "the app " + id + " is already running ";
    if (running.path == given.path)
        line += "with an earlier text of the configuration " + plainName(running.path) +
                ", so the text it holds now is not shown; ";
    else
        line += "with the configuration " + plainName(running.path) + ", so " + plainName(given.path) +
                " is not shown (give it an appIdentity.appId of its own to run both); ";
    if (handed == 0) return line + "nothing was handed to it";
    if (refused == 0) return line + "it took the request";
    if (refused < handed) return line + "it took the request but for what follows";
    return line + "it took nothing of the request, as follows";
}

// A later process's request, in the running instance: each word handed over,
// each refusal a line in the later process's standard error, and the status
// it ends with 1 when there was one. A process started with a configuration
// other than this instance's is told so first: it asked for an app this
// instance is not.
int takeRequest(GApplication* app, const Handlers& h, GApplicationCommandLine* line) {
    gint count = 0;
    auto words = GOwned<gchar*, g_strfreev>::adopt(g_application_command_line_get_arguments(line, &count));
    std::vector<std::string> refusals;
    std::optional<Configuration> given;
    std::size_t handed = 0;
    // The first word names the program.
    for (gint i = 1; i < count; ++i) {
        if (static_cast<std::size_t>(i) > kMaxRequestWords) {
            refusals.push_back("the running app took the first " + std::to_string(kMaxRequestWords) + " of " +
                               std::to_string(count - 1) + " requests");
            break;
        }
        const std::string_view word(words.get()[i]);
        if (word.starts_with(kConfigurationWord)) {
            given = readConfigurationWord(word.substr(kConfigurationWord.size()));
            if (!given) refusals.push_back("not a configuration the running app can compare with its own");
            continue;
        }
        ++handed;
        Refusal refusal;
        if (word.starts_with(kUrlWord)) refusal = takeUrl(h, std::string(word.substr(kUrlWord.size())));
        else if (word.starts_with(kPushWord)) refusal = takePush(h, std::string(word.substr(kPushWord.size())));
        else if (word.starts_with(kShortcutWord))
            refusal = takeShortcut(h, std::string(word.substr(kShortcutWord.size())));
        else refusal = "not a request the running app takes";
        if (refusal) refusals.push_back(std::move(*refusal));
    }
    int status = refusals.empty() ? 0 : 1;
    if (given && h.configuration && !sameConfiguration(*h.configuration, *given)) {
        const char* id = g_application_get_application_id(app);
        const std::string said =
            otherConfigurationLine(id ? id : "", *h.configuration, *given, handed, refusals.size());
        g_application_command_line_printerr(line, "tarnwick: %s\n", said.c_str());
        status = 1;
    }
    for (const auto& refusal : refusals) g_application_command_line_printerr(line, "tarnwick: %s\n", refusal.c_str());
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
                             return takeRequest(app, *static_cast<Handlers*>(data), line);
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
    if (request.configuration && request.configuration->path.size() <= kMaxConfigurationPathBytes)
        words.push_back(configurationWord(*request.configuration));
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

Configuration describeConfiguration(const fs::path& file) {
    std::error_code error;
    fs::path path = fs::absolute(file, error).lexically_normal();
    if (fs::path resolved = fs::weakly_canonical(path, error); !error) path = std::move(resolved);
    Configuration configuration{path.string(), ""};
    // Not blocked by a FIFO at the path: its open returns at once, and only a
    // regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return configuration;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        const auto sum = GOwned<GChecksum, g_checksum_free>::adopt(g_checksum_new(G_CHECKSUM_SHA256));
        char buffer[1 << 16];
        std::size_t total = 0;
        bool failed = false;
        while (total < kMaxConfigurationBytes) {
            const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, kMaxConfigurationBytes - total));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(buffer), static_cast<gssize>(n));
            total += static_cast<std::size_t>(n);
        }
        if (!failed) configuration.digest = g_checksum_get_string(sum.get());
    }
    ::close(fd);
    return configuration;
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
