#include "platform/desktop/system/DialogTurns.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace twk::platform::desktop {

void DialogTurns::whenFree(std::function<void()> show) {
    if (!upOrWaiting()) return show();
    state_->waiting.push_back(std::move(show));
}

bool DialogTurns::whenFreeForSheet(std::function<void()> show, const std::function<void(const std::string&)>& log) {
    if (!upOrWaiting()) {
        show();
        return true;
    }
    auto& state = *state_;
    if (state.waitingSheets >= kMaxWaitingShareSheets) {
        if (state.droppedSheetLines >= kMaxDroppedSheetLines) return false;
        ++state.droppedSheetLines;
        log("share: not shown, " + std::to_string(state.waitingSheets) + " share sheets wait their turn" +
            (state.droppedSheetLines == kMaxDroppedSheetLines ? " (no more lines until they have gone)" : ""));
        return false;
    }
    ++state.waitingSheets;
    state.waiting.push_back([weak = std::weak_ptr<State>(state_), show = std::move(show)] {
        if (const auto held = weak.lock()) --held->waitingSheets;
        show();
    });
    return true;
}

void DialogTurns::take(GtkWindow* dialog) {
    state_->up.push_back(dialog);
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(onDialogDestroyed), new std::weak_ptr<State>(state_),
        +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<State>*>(data); }, GConnectFlags(0));
}

void DialogTurns::onDialogDestroyed(GtkWindow* dialog, void* data) {
    const auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (!state) return;
    const bool wasOnTop = !state->up.empty() && state->up.back() == dialog;
    std::erase(state->up, dialog);
    if (!wasOnTop || (state->up.empty() && state->waiting.empty())) return;
    // Not inside whatever takes the dialog down: a turn later.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
            if (const auto later = static_cast<std::weak_ptr<State>*>(data)->lock()) next(later);
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<State>(state), +[](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
}

void DialogTurns::next(const std::shared_ptr<State>& state) {
    // A dialog still up below the one that went (a page's, under the lock's
    // prompt) takes the keyboard back: without a window manager the keyboard
    // went nowhere when the one on top closed.
    if (!state->up.empty()) {
        gtk_window_present(state->up.back());
        return;
    }
    // One that finds no host shows nothing: the next takes its turn.
    while (state->up.empty() && !state->waiting.empty()) {
        auto show = std::move(state->waiting.front());
        state->waiting.pop_front();
        show();
    }
    if (state->waiting.empty()) state->droppedSheetLines = 0;
}

}  // namespace twk::platform::desktop
