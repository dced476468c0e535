#include "platform/desktop/system/ClipboardPasteboard.h"

#include <gtk/gtk.h>

#include "platform/desktop/GObjectPtr.h"

namespace twk::platform::desktop {

// Shared with the reads under way, which may end after the pasteboard: the
// clipboard and the cancellable go with the last of them.
struct ClipboardPasteboard::State {
    GObjectPtr<GdkClipboard> clipboard;
    GObjectPtr<GCancellable> cancellable;
    gulong changedHandler = 0;
    std::optional<std::string> text;
    unsigned generation = 0;  // bumped on every change; a read for an older one is dropped
    int reads = 0;
};

namespace {

using State = ClipboardPasteboard::State;

struct Read {
    std::shared_ptr<State> state;
    unsigned generation;
};

std::optional<std::string> localText(GdkClipboard* clipboard) {
    GdkContentProvider* content = gdk_clipboard_get_content(clipboard);
    if (!content) return std::nullopt;
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    std::optional<std::string> text;
    if (gdk_content_provider_get_value(content, &value, nullptr)) {
        const char* chars = g_value_get_string(&value);
        text = chars ? chars : "";
    }
    g_value_unset(&value);
    return text;
}

void refresh(const std::shared_ptr<State>& state) {
    const unsigned generation = ++state->generation;
    GdkClipboard* clipboard = state->clipboard.get();
    if (gdk_clipboard_is_local(clipboard)) {
        state->text = localText(clipboard);
        return;
    }
    // GDK may "convert" content that holds no text (an image only) into an
    // empty text; what is on offer decides whether there is text at all.
    if (!gdk_content_formats_contain_gtype(gdk_clipboard_get_formats(clipboard), G_TYPE_STRING)) {
        state->text.reset();
        return;
    }
    ++state->reads;
    gdk_clipboard_read_text_async(
        clipboard, state->cancellable.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Read> read(static_cast<Read*>(data));
            GErrorPtr error;
            const auto text = GText::adopt(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, error.out()));
            --read->state->reads;
            const bool cancelled = error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
            if (!cancelled && read->generation == read->state->generation) {
                // No text on offer (empty, or another kind only) reads as absent.
                read->state->text = text ? std::optional<std::string>(text.get()) : std::nullopt;
            }
        },
        new Read{state, generation});
}

}  // namespace

ClipboardPasteboard::ClipboardPasteboard(GdkDisplay* display) : state_(std::make_shared<State>()) {
    if (!display) display = gdk_display_get_default();
    state_->clipboard = GObjectPtr<GdkClipboard>::ref(gdk_display_get_clipboard(display));
    state_->cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    // The handler holds the state weakly: the pasteboard disconnects it when it goes.
    state_->changedHandler = g_signal_connect_data(
        state_->clipboard.get(), "changed", G_CALLBACK(+[](GdkClipboard*, gpointer data) {
            if (auto state = static_cast<std::weak_ptr<State>*>(data)->lock()) refresh(state);
        }),
        new std::weak_ptr<State>(state_),
        +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<State>*>(data); }, GConnectFlags(0));
    refresh(state_);
}

ClipboardPasteboard::~ClipboardPasteboard() {
    g_cancellable_cancel(state_->cancellable.get());
    g_signal_handler_disconnect(state_->clipboard.get(), state_->changedHandler);
}

std::optional<std::string> ClipboardPasteboard::string() const { return state_->text; }

void ClipboardPasteboard::setString(const std::string& text) {
    ++state_->generation;
    state_->text = text;
    gdk_clipboard_set_text(state_->clipboard.get(), text.c_str());
}

bool ClipboardPasteboard::reading() const { return state_->reads > 0; }

}  // namespace twk::platform::desktop
