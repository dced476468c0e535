#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocalAuthentication.h"

namespace twk::platform {
class MainQueue;
class Presenter;
}  // namespace twk::platform

namespace twk::platform::desktop {

// What the login stack asks of the user: its own prompt ("Password: ") under
// the app's name and the page's reason, with the app's two button titles.
struct PasswordQuestion {
    std::string appName;
    std::string reason;
    std::string prompt;
    bool echo = false;  // a visible answer (a user name), not a password
    // The account whose login password is asked (the user running the app).
    std::string user;
    // What the stack said before asking, after "wrong password" when an
    // earlier try failed.
    std::vector<std::string> notes;
    std::string fallbackTitle;  // the button that answers
    std::string cancelTitle;
};
// Called on the main queue; the answer, or absent when the user cancelled
// (a button, Escape, or the window closed), may come from any thread, once.
using PasswordAsker = std::function<void(const PasswordQuestion&, std::function<void(std::optional<std::string>)>)>;

// Why the last try failed, shown before the failure is reported (the caller
// may end the app on it). `done` is called once the user has read it.
struct PasswordFailure {
    std::string appName;
    std::string message;
};
using PasswordFailureNotice = std::function<void(const PasswordFailure&, std::function<void()> done)>;

// The texts of the prompt, so that a test can compare what the dialog shows.
inline constexpr const char* kWrongPasswordNote = "Wrong password. Try again.";
inline constexpr const char* kWrongPasswordFailure =
    "The password was wrong three times. Your identity was not verified.";
inline constexpr const char* kNotVerifiedFailure = "Your identity could not be verified.";
// The line naming the account: "Enter the login password of USER."
std::string accountLine(const std::string& user);

// Device-owner authentication through the system's login stack (PAM) for the
// user running the app: the owner's own password, or whatever the stack asks
// (a fingerprint where it offers one). A wrong password is asked again, up
// to three tries in all, with a note between them; a failure after the user
// was asked is shown to the user before it is reported. The stack runs on a thread of its own
// (a wrong password can hold it for seconds); its questions go to `ask` on the
// main queue and the answer comes back to the waiting thread. Where PAM cannot
// be used (no user, no service file, no way to ask), every availability check
// answers "biometry not available"; an evaluation never does: whatever stops
// it once started (the stack's backend unreachable included) is a failure.
class PamLocalAuthentication final : public LocalAuthentication,
                                     public std::enable_shared_from_this<PamLocalAuthentication> {
public:
    struct Options {
        std::string service = "login";
        // Folders searched for the service's file; PAM_WRAPPER_SERVICE_DIR
        // comes first when the PAM test wrapper is on.
        std::vector<std::filesystem::path> configFolders = {"/etc/pam.d", "/usr/lib/pam.d"};
        std::shared_ptr<MainQueue> queue;
        PasswordAsker ask;
        // Shows why the evaluation failed; absent reports the failure at once.
        PasswordFailureNotice tell;
        // The dialog's title.
        std::string appName;
        // Tries of a wrong password before the evaluation fails.
        int tries = 3;
    };
    explicit PamLocalAuthentication(Options options);
    std::shared_ptr<LocalAuthenticationContext> makeContext() override;

    // The error domain of answers of the stack outside the local-authentication table.
    static constexpr const char* kPamErrorDomain = "PAM";

    const Options& options() const { return options_; }
    // The service's file, when PAM can be used for the current user.
    std::optional<std::filesystem::path> serviceFile() const;

    // Set while an evaluation of any of its contexts is under way: a further
    // one fails at once (systemCancel) rather than start a second thread and
    // dialog. Shared with the running evaluation's thread.
    const std::shared_ptr<std::atomic<bool>>& evaluating() const { return evaluating_; }

private:
    Options options_;
    std::shared_ptr<std::atomic<bool>> evaluating_ = std::make_shared<std::atomic<bool>>(false);
};

// Asks with an alert of `presenter` over the key window: the app's name as
// title; the reason, the account and the stack's notes as message; one
// hidden field, the cancel and fallback buttons. Closing the alert counts as
// cancel; no window to ask on, too.
PasswordAsker presenterPasswordAsker(std::shared_ptr<Presenter> presenter);
// Shows the failure in an alert with the app's name as title and one button
// `okTitle`; closing it or no window to show it on counts as read.
PasswordFailureNotice presenterPasswordFailureNotice(std::shared_ptr<Presenter> presenter, std::string okTitle);

}  // namespace twk::platform::desktop
