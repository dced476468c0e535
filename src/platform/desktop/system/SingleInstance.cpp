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

}  // namespace

void prepare(GApplication* app, Handlers handlers) {
    g_application_set_flags(app, GApplicationFlags(g_application_get_flags(app) | G_APPLICATION_HANDLES_OPEN));
    auto* held = new Handlers(std::move(handlers));
    g_object_set_data_full(
        G_OBJECT(app), "twk-single-instance", held, +[](gpointer data) { delete static_cast<Handlers*>(data); });
    g_signal_connect(app, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer data) {
                         auto& h = *static_cast<Handlers*>(data);
                         for (gint i = 0; i < count; ++i) {
                             const auto uri = GText::adopt(g_file_get_uri(files[i]));
                             const std::string url = uri ? uri.get() : "";
                             if (url.empty() || url.size() > kMaxUrlBytes) {
                                 g_printerr("tarnwick: dropped an opened URL longer than %zu bytes\n", kMaxUrlBytes);
                                 continue;
                             }
                             if (h.openUrl) h.openUrl(url);
                         }
                     }),
                     held);
    addStringAction(app, kPushAction, [held](const std::string& text) {
        std::string error;
        auto payload = checkPushPayload(text, error);
        if (!payload) {
            g_printerr("tarnwick: push payload refused: %s\n", error.c_str());
            return;
        }
        if (held->push) held->push(*payload);
    });
    addStringAction(app, kShortcutAction, [held](const std::string& id) {
        if (id.size() <= 64 && held->shortcut) held->shortcut(id);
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

bool handOver(GApplication* app, const Request& request, Console& console) {
    if (!request.urls.empty()) {
        std::vector<GObjectPtr<GFile>> owned;
        std::vector<GFile*> files;
        for (const auto& url : request.urls) {
            owned.push_back(GObjectPtr<GFile>::adopt(g_file_new_for_uri(url.c_str())));
            files.push_back(owned.back().get());
        }
        g_application_open(app, files.data(), static_cast<gint>(files.size()), "");
    }
    if (request.pushPayload)
        g_action_group_activate_action(G_ACTION_GROUP(app), kPushAction,
                                       g_variant_new_string(request.pushPayload->c_str()));
    if (request.shortcut && g_utf8_validate(request.shortcut->c_str(), -1, nullptr))
        g_action_group_activate_action(G_ACTION_GROUP(app), kShortcutAction,
                                       g_variant_new_string(request.shortcut->c_str()));
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    GErrorPtr error;
    if (!bus || !g_dbus_connection_flush_sync(bus, nullptr, error.out())) {
        console.log(std::string("tarnwick: could not reach the running instance") +
                    (error ? std::string(" (") + error->message + ")" : std::string()));
        return false;
    }
    return true;
}

void endRemoteRegistration(GApplication* app) {
    if (!g_application_get_is_registered(app) || !g_application_get_is_remote(app)) return;
    // Only a run lets go of the registration. Its handling of the command
    // line is stopped before it sends anything (an activation of the running
    // app): the request has gone already.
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
