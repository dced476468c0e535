#include "desktop/AccessibilityGate.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/AccessibilityBus.h"
#include "desktop/AccessibilityGateFolders.h"
#include "platform/desktop/system/DefaultApplication.h"

namespace twk::desktop_app {

namespace {

// The engine opens a connection per process and the bus's helpers a few
// more: past this many waiting, a new one is refused.
constexpr std::size_t kMostWaiting = 64;

struct Gate {
    std::string upstream;  // the bus's address, once asked
    std::string folder, socket;
    GSocketService* service = nullptr;
    bool open = false;
    std::vector<GSocketConnection*> waiting;  // each referenced
};

// Lives as long as the process: the engine keeps the address for every
// process it starts.
Gate* gate = nullptr;

void spliced(GObject*, GAsyncResult* result, gpointer) { g_io_stream_splice_finish(result, nullptr); }

void reachedBus(GObject*, GAsyncResult* result, gpointer data) {
    auto* connection = static_cast<GSocketConnection*>(data);
    GError* error = nullptr;
    GIOStream* bus = g_dbus_address_get_stream_finish(result, nullptr, &error);
    if (!bus) {
        g_message("accessibility: the web engine cannot reach the bus: %s", error ? error->message : "");
        g_clear_error(&error);
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
        return;
    }
    // Byte for byte both ways, each closed when the other is: the engine's
    // process and the bus speak to each other as they would directly.
    g_io_stream_splice_async(G_IO_STREAM(connection), bus,
                             GIOStreamSpliceFlags(G_IO_STREAM_SPLICE_CLOSE_STREAM1 | G_IO_STREAM_SPLICE_CLOSE_STREAM2),
                             G_PRIORITY_DEFAULT, nullptr, spliced, nullptr);
    g_object_unref(bus);
    g_object_unref(connection);
}

// Takes over the reference to `connection`.
void pass(GSocketConnection* connection) {
    if (gate->upstream.empty()) gate->upstream = sessionAccessibilityBusAddress();
    if (gate->upstream.empty()) {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
        return;
    }
    g_dbus_address_get_stream(gate->upstream.c_str(), nullptr, reachedBus, connection);
}

gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer) {
    if (gate->open) pass(G_SOCKET_CONNECTION(g_object_ref(connection)));
    else if (gate->waiting.size() < kMostWaiting)
        gate->waiting.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
    else g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
}

void removeSocket() {
    if (!gate) return;
    unlink(gate->socket.c_str());
    rmdir(gate->folder.c_str());
}

}  // namespace

void holdEnginesOffAccessibilityBus() {
    if (gate) return;
    // What a run that was killed left behind goes first, whether or not this
    // one makes a folder of its own.
    clearGateFoldersLeftBehind(g_get_user_runtime_dir());
    const char* toolkit = g_getenv("GTK_A11Y");
    if (toolkit && g_strcmp0(toolkit, "none") == 0) return;
    auto held = std::make_unique<Gate>();
    // An address the user gave the engine is the one it goes on to.
    const char* own = g_getenv("WEBKIT_A11Y_BUS_ADDRESS");
    if (own) {
        if (!*own) return;  // the user keeps the engine off the bus
        held->upstream = own;
    }
    std::string folder = gateFolderTemplate(g_get_user_runtime_dir());
    if (!g_mkdtemp_full(folder.data(), 0700)) {
        g_message("accessibility: cannot make a folder in %s: %s", g_get_user_runtime_dir(), g_strerror(errno));
        return;
    }
    held->folder = folder;
    held->socket = folder + "/bus";
    held->service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(held->socket.c_str());
    GError* error = nullptr;
    const bool listening =
        g_socket_listener_add_address(G_SOCKET_LISTENER(held->service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
    g_object_unref(address);
    if (!listening) {
        g_message("accessibility: cannot listen at %s: %s", held->socket.c_str(), error ? error->message : "");
        g_clear_error(&error);
        g_object_unref(held->service);
        rmdir(held->folder.c_str());
        return;
    }
    g_signal_connect(held->service, "incoming", G_CALLBACK(incoming), nullptr);
    g_socket_service_start(held->service);
    gate = held.release();
    std::atexit(removeSocket);
    // The engine gives each of its processes this address, in its sandbox
    // too, where the folder is made reachable. It is the engine's alone: a
    // program the app starts (a browser, a mail program, a viewer, any of
    // which may be a web engine's too) gets the user's own, and never a
    // socket that goes with this app.
    platform::desktop::keepFromLaunchedPrograms("WEBKIT_A11Y_BUS_ADDRESS",
                                                own ? std::optional<std::string>(own) : std::nullopt);
    g_setenv("WEBKIT_A11Y_BUS_ADDRESS", ("unix:path=" + gate->socket).c_str(), TRUE);
    webkit_web_context_add_path_to_sandbox(webkit_web_context_get_default(), gate->folder.c_str(), FALSE);
}

void letEnginesOntoAccessibilityBus() {
    if (!gate || gate->open) return;
    gate->open = true;
    for (GSocketConnection* connection : std::exchange(gate->waiting, {})) pass(connection);
}

}  // namespace twk::desktop_app
