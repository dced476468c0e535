#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Presenter.h"
#include "platform/desktop/system/DialogTurns.h"
#include "platform/desktop/system/TestSettings.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace twk::platform {
class Console;
class MainQueue;
class Pasteboard;
class SystemServices;
}  // namespace twk::platform

namespace twk::platform::desktop {

// What an alert's closing gives: the action whose handler runs (absent when
// none does) and the field texts handed to it.
struct AlertOutcome {
    std::optional<std::size_t> action;
    std::vector<std::string> fieldTexts;
    bool scripted = false;  // a scripted answer named an existing button
};

// The action that stands for closing the alert without pressing a button (its
// window closed, its parent went away, Escape, Ctrl+W): the cancel-style action, else the
// first default-style one, else the first. Absent for an alert without actions.
std::optional<std::size_t> closingActionIndex(const Alert& alert);

// The outcome of answering `alert` with `answer`: the action titled as the
// answer says, with the answer's field texts (fields the answer leaves out keep
// their own text); without an answer, or when no button has that title (or
// that place), the closing action with the fields' own texts.
AlertOutcome scriptedOutcome(const Alert& alert, const std::optional<DialogAnswer>& answer);

// The JSON line recorded for a presentation in test mode. The texts of secure
// fields are never written.
nlohmann::json alertRecord(PresentationHost host, const Alert& alert, const AlertOutcome& outcome);
nlohmann::json shareSheetRecord(PresentationHost host, const ShareSheet& sheet);
nlohmann::json inAppBrowserRecord(PresentationHost host, const std::string& url);

// The in-app browser opens web pages only (http and https), their addresses
// as the engine has them: WebKit loads "a|b" or "50%off" as it is.
bool isInAppBrowserUrl(const std::string& url);

// Presentations on GTK 4.
//
// - Alerts are modal GtkMessageDialogs, transient for the host window, with one
//   button per action (a destructive one styled so) and one entry per text
//   field. Every way the dialog goes away calls exactly one handler, on the main
//   queue, after the dialog has closed: a button its action's, anything else
//   (window closed, Escape or Ctrl+W, the parent destroyed) the closing action's.
//   It is on screen (Alert::onShown) once presented with the keyboard in it.
// - The share sheet is a small modal window listing the items, each with what
//   this system can do with it: copy a link or text to the clipboard, open a
//   link or a file with its default application, save a file elsewhere. Its
//   Close button, Escape and Ctrl+W close it. It is never wider than the
//   window it is over: its texts wrap inside it.
// - Wrapped texts (an alert's, the share sheet's) break between words, a word
//   wider than the line between letters, and show no character of their own.
// - The in-app browser is a second window over the host, the same size, with a
//   toolbar (back, forward, page title, close) above its own web view;
//   Escape and Ctrl+W close it too, the page's focus notwithstanding.
//
// One dialog at a time (alerts and share sheets), in the order asked
// (DialogTurns). The in-app browser is a window to browse in, not a question:
// it waits for nothing, and a dialog of its page comes up over it. Alerts
// presented `atOnce` (the start-up lock's prompt and its notice) go up past
// those waiting, over whatever is up. Alerts are bounded where they are
// asked: a page's dialogs wait in its web view's own line.
//
// The mainWebView host is the main window; the keyWindowTop host is the
// latest in-app browser still open, else the main window. With no main window
// there is no host and nothing is shown.
//
// Test mode (a dialog script given): nothing is shown. Alerts are answered from
// the script, every presentation is recorded as a JSON line, and while there is
// no window both hosts report `scriptedHostSize`.
class GtkPresenter final : public Presenter {
public:
    // How many share sheets wait their turn at most.
    static constexpr std::size_t kMaxWaitingShareSheets = DialogTurns::kMaxWaitingShareSheets;
    // How many console lines the share sheets not shown write until no dialog
    // waits.
    static constexpr int kMaxDroppedSheetLines = DialogTurns::kMaxDroppedSheetLines;

    struct Options {
        std::shared_ptr<MainQueue> queue{};        // where alert handlers run
        std::shared_ptr<Console> console{};        // diagnostics; may be null
        std::function<GtkWindow*()> mainWindow{};  // the window of the main web view, null while there is none
        std::shared_ptr<Pasteboard> pasteboard{};  // the share sheet's copy buttons
        std::shared_ptr<SystemServices> system{};  // the share sheet's open-link button
        std::optional<DialogScript> script{};      // test mode
        Size scriptedHostSize{390, 844};
        // Orders the keyboard of an in-app browser window, given the window
        // and its web view: its entry point hands in the app window's own
        // reading order (Tab going round the toolbar and the page); GTK's own
        // order without it.
        std::function<void(GtkWindow*, GtkWidget*)> keyboardOrder{};
    };

    explicit GtkPresenter(Options options);
    ~GtkPresenter() override;
    GtkPresenter(const GtkPresenter&) = delete;
    GtkPresenter& operator=(const GtkPresenter&) = delete;

    std::optional<HostInfo> host(PresentationHost which) const override;
    void presentShareSheet(PresentationHost on, ShareSheet sheet, bool animated) override;
    void presentAlert(PresentationHost on, Alert alert, bool animated) override;
    void presentInAppBrowser(PresentationHost on, const std::string& url, bool animated) override;

    // Shows `alert` now, past the dialogs waiting their turn, over any dialog
    // up; it counts as up, so the others wait until it has gone.
    void presentAlertAtOnce(PresentationHost on, Alert alert);
    // A presenter over `presenter` whose alerts go up at once
    // (presentAlertAtOnce); its other presentations are `presenter`'s own.
    static std::shared_ptr<Presenter> atOnce(std::shared_ptr<GtkPresenter> presenter);

    bool testMode() const { return options_.script.has_value(); }
    // The in-app browser windows still open, oldest first.
    const std::vector<GtkWindow*>& browserWindows() const { return browsers_; }

private:
    GtkWindow* hostWindow(PresentationHost which) const;
    void record(const nlohmann::json& line);
    void log(const std::string& line) const;
    void answerScripted(PresentationHost on, const Alert& alert);
    void showAlert(PresentationHost on, Alert alert);
    void showShareSheet(PresentationHost on, const ShareSheet& sheet);
    static void onBrowserDestroyed(GtkWindow* window, GtkPresenter* self);

    Options options_;
    std::vector<GtkWindow*> browsers_;
    DialogTurns turns_;
};

}  // namespace twk::platform::desktop
