#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace twk::platform::desktop {

// The turns the presenter's dialogs (alerts and share sheets) take: one is up
// at a time; one asked for while another is up waits until that one has gone,
// and comes up a turn later, in the order asked; the keyboard is always in
// the dialog on top. With two up at once the keyboard could be in one while
// the other stood over it, and Return answered a question the user never
// saw. A dialog shown past the others (the start-up lock's prompt) counts as
// up too: the others wait behind it, and when one closes over another, that
// one takes the keyboard back. Share sheets wait kMaxWaitingShareSheets at
// most: a page can ask for one with every message, and one past those is not
// shown (a line says so, kMaxDroppedSheetLines at most until none waits).
// Main thread only.
class DialogTurns {
public:
    static constexpr std::size_t kMaxWaitingShareSheets = 3;
    static constexpr int kMaxDroppedSheetLines = 10;

    // Whether a dialog is up or waits its turn.
    bool upOrWaiting() const { return !state_->up.empty() || !state_->waiting.empty(); }
    // Runs `show` now when no dialog is up or waiting, else in its turn.
    void whenFree(std::function<void()> show);
    // The same for a share sheet: false, with a line to `log` (up to the
    // bound), when it is one past those that may wait.
    bool whenFreeForSheet(std::function<void()> show, const std::function<void(const std::string&)>& log);
    // `dialog` is up until it is destroyed; then the one below takes the
    // keyboard again, or the next that waits comes up, a turn later.
    void take(GtkWindow* dialog);

private:
    // Shared with the dialogs' own signals, which may outlive the turns.
    struct State {
        std::vector<GtkWindow*> up;  // oldest first
        std::deque<std::function<void()>> waiting;
        std::size_t waitingSheets = 0;
        int droppedSheetLines = 0;
    };
    static void onDialogDestroyed(GtkWindow* dialog, void* state);
    static void next(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace twk::platform::desktop
