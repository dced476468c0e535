/*
 * Lets PAM, which asks its questions through a blocking callback, work with dialogs that answer
 * later on the main queue. An evaluation starts a detached thread that runs the stack; each
 * question is posted to the main queue while that thread waits on a future. The final PAM code is
 * turned into a local-authentication result and, after a failure the user should see, a notice
 * comes before the reply. An atomic flag shared by the contexts of one owner is held from the
 * start until just before the reply. The alert-based functions near the end supply the asking and
 * the notice.
 */
#include "platform/desktop/system/PamLocalAuthentication.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/MainQueue.h"
#include "platform/Presenter.h"
#include "platform/desktop/system/WipedText.h"
#include "platform/values/Characters.h"

namespace twk::platform::desktop {

namespace {

std::optional<std::string> currentUser() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives a return value of 0 with a null result, so both are checked.
    // The name points into the buffer and is copied out before that goes.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    return std::string(found->pw_name);
}

// One evaluation, shared by the PAM thread and the conversation.
struct Conversation {
    // Filled before the thread starts and touched only by that thread afterwards; the main queue
    // gets copies, so no lock is needed.
    std::shared_ptr<MainQueue> queue;
    PasswordAsker ask;
    PasswordQuestion base;
    // Messages gathered since the last question, waiting to be shown with the next one.
    std::vector<std::string> notes;
    // Both flags last across all tries of one evaluation and are not reset between them.
    bool cancelled = false;
    bool asked = false;  // the user saw a question
};

// Cuts only the end: "Password: " becomes "Password". A null text gives an empty one.
std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == ':')) s.pop_back();
    return s;
}

// Runs on the PAM thread: each question waits for the user's answer.
int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    auto& conversation = *static_cast<Conversation*>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    // Zeroed memory lets the failure path tell filled answers from untouched ones, and leaves
    // notes, which need no answer, with a null one.
    auto* out = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!out) return PAM_BUF_ERR;
    auto fail = [&](int code) {
        for (int i = 0; i < count; ++i)
            if (out[i].resp) {
                // explicit_bzero is used because a plain memset just before free may be optimized
                // away. If the third of three questions fails, the two passwords already given are
                // wiped here.
                explicit_bzero(out[i].resp, std::strlen(out[i].resp));
                std::free(out[i].resp);
            }
        std::free(out);
        return code;
    };
    for (int i = 0; i < count; ++i) {
        const pam_message& message = *messages[i];
        switch (message.msg_style) {
            case PAM_TEXT_INFO:
            case PAM_ERROR_MSG:
                // Shown with the next question, not in a dialog of its own.
                if (message.msg) conversation.notes.emplace_back(message.msg);
                break;
            case PAM_PROMPT_ECHO_OFF:
            case PAM_PROMPT_ECHO_ON: {
                // After a cancel, another module in the same stack may still ask; it gets an error
                // and no second dialog appears.
                if (conversation.cancelled || !conversation.ask || !conversation.queue) return fail(PAM_CONV_ERR);
                PasswordQuestion question = conversation.base;
                question.prompt = trimmed(message.msg);
                question.echo = message.msg_style == PAM_PROMPT_ECHO_ON;
                // Takes the notes and leaves the list empty, so each is shown once.
                question.notes = std::exchange(conversation.notes, {});
                conversation.asked = true;
                // Shared because a std::function must be copyable and a promise is not.
                auto answered = std::make_shared<std::promise<std::optional<std::string>>>();
                auto future = answered->get_future();
                // A second set_value on a promise throws, so only the first answer counts.
                auto once = std::make_shared<std::once_flag>();
                conversation.queue->async([ask = conversation.ask, question, answered, once] {
                    ask(question, [answered, once](std::optional<std::string> answer) {
                        std::call_once(*once, [&] { answered->set_value(std::move(answer)); });
                    });
                });
                // Blocks until the user answers. Run on the main queue this would deadlock, since
                // the dialog needs that queue.
                auto answer = future.get();
                // Absent means cancelled; an empty string is an answer and goes to PAM as typed.
                if (!answer) {
                    conversation.cancelled = true;
                    return fail(PAM_CONV_ERR);
                }
                out[i].resp = strdup(answer->c_str());
                // Wiped before the allocation is checked, so the local copy is cleared on both
                // paths.
                wipe(*answer);
                if (!out[i].resp) return fail(PAM_BUF_ERR);
                break;
            }
            default: return fail(PAM_CONV_ERR);
        }
    }
    *responses = out;
    return PAM_SUCCESS;
}

PlatformError laError(int code) { return {kLAErrorDomain, code}; }

// Runs on the PAM thread. Each try has a handle of its own, so that no module
// answers a later try with the password typed for an earlier one. A wrong
// password is asked again while tries are left; a cancel or any other answer
// of the stack ends the tries.
int authenticate(const std::string& service, const std::string& user, Conversation& conversation, int tries) {
    int result = PAM_AUTH_ERR;
    // With 3 tries and a wrong password each time, the loop runs three times and returns
    // PAM_AUTH_ERR; a count of 0 or less still gives one try.
    for (int attempt = 1; attempt <= std::max(tries, 1); ++attempt) {
        // Put in front because messages that followed the last question of the failed try may
        // still be waiting.
        if (attempt > 1) conversation.notes.insert(conversation.notes.begin(), kWrongPasswordNote);
        const pam_conv conv{converse, &conversation};
        pam_handle_t* handle = nullptr;
        result = pam_start(service.c_str(), user.c_str(), &conv, &handle);
        if (result == PAM_SUCCESS) {
            result = pam_authenticate(handle, 0);
            // The account is checked only after the password is accepted, which is where an
            // expired account or password shows up.
            if (result == PAM_SUCCESS) result = pam_acct_mgmt(handle, 0);
        }
        // PAM is told the last result when the handle closes; a failed start may leave no handle
        // to close.
        if (handle) pam_end(handle, result);
        // A stack that fails without asking anything would fail the same way again, so only a
        // wrong answer by the user earns another try.
        if (result != PAM_AUTH_ERR || conversation.cancelled || !conversation.asked) break;
    }
    return result;
}

// What the stack answered, as the local-authentication service would say it.
std::pair<bool, std::optional<PlatformError>> outcome(int result, bool cancelled) {
    // Checked first because a cancel reaches the stack as a conversation error, and the code it
    // makes of that says nothing of the user's choice.
    if (cancelled) return {false, laError(LAErrorCode::userCancel)};
    switch (result) {
        case PAM_SUCCESS:
        case PAM_NEW_AUTHTOK_REQD:  // the password is right, only old
            return {true, std::nullopt};
        case PAM_AUTH_ERR:
        case PAM_USER_UNKNOWN:
        case PAM_CRED_INSUFFICIENT:
        case PAM_PERM_DENIED:
        case PAM_ACCT_EXPIRED: return {false, laError(LAErrorCode::authenticationFailed)};
        // The stack's backend could not be reached while it checked the
        // user: a failed check. "Not available" comes only from
        // canEvaluatePolicy, before anything is asked, since the start-up
        // unlock lets the app go on for it.
        case PAM_AUTHINFO_UNAVAIL: return {false, laError(LAErrorCode::authenticationFailed)};
        case PAM_MAXTRIES: return {false, laError(LAErrorCode::biometryLockout)};
        // The raw PAM code is passed on under its own domain, so it cannot be mistaken for a
        // local-authentication code.
        default: return {false, PlatformError{PamLocalAuthentication::kPamErrorDomain, result}};
    }
}

class PamContext final : public LocalAuthenticationContext {
public:
    explicit PamContext(std::shared_ptr<PamLocalAuthentication> owner) : owner_(std::move(owner)) {}

    // Reads the service file anew on each call and stores what it finds, so biometryType() answers
    // "none" until this has run once. A stack without a fingerprint module is usable for the
    // device-owner policy but not for the biometrics-only one.
    bool canEvaluatePolicy(int policy, std::optional<PlatformError>& error) override {
        error.reset();
        file_ = owner_->serviceFile();
        biometry_ = file_ && mentionsFingerprint(*file_) ? kLABiometryTouchID : kLABiometryNone;
        const bool usable =
            file_ && owner_->options().ask && owner_->options().queue &&
            (policy == kLAPolicyDeviceOwnerAuthentication ||
             (policy == kLAPolicyDeviceOwnerAuthenticationWithBiometrics && biometry_ != kLABiometryNone));
        if (!usable) error = laError(LAErrorCode::biometryNotAvailable);
        return usable;
    }
    int biometryType() const override { return biometry_; }

    void evaluatePolicy(int policy, const std::string& localizedReason,
                        std::function<void(bool, std::optional<PlatformError>)> reply) override {
        std::optional<PlatformError> error;
        const auto user = currentUser();
        if (!canEvaluatePolicy(policy, error) || !user) {
            // Usable at the check but not now: this is the evaluation failing.
            if (reply) reply(false, laError(LAErrorCode::authenticationFailed));
            return;
        }
        // One evaluation at a time for the whole app: each holds a thread of
        // the stack and a dialog until the user answers.
        if (owner_->evaluating()->exchange(true)) {
            if (reply) reply(false, laError(LAErrorCode::systemCancel));
            return;
        }
        const auto& options = owner_->options();
        auto conversation = std::make_shared<Conversation>();
        conversation->queue = options.queue;
        conversation->ask = options.ask;
        conversation->base.appName = options.appName;
        conversation->base.reason = localizedReason;
        conversation->base.user = *user;
        conversation->base.fallbackTitle = localizedFallbackTitle().value_or("");
        conversation->base.cancelTitle = localizedCancelTitle().value_or("Cancel");
        // The thread holds copies and shared pointers, never this context, so the context and its
        // owner may go away while the user is still being asked.
        std::thread([options, user = *user, conversation, reply = std::move(reply), evaluating = owner_->evaluating()] {
            const int result = authenticate(options.service, user, *conversation, options.tries);
            auto [success, error] = outcome(result, conversation->cancelled);
            // Runs on the PAM thread when there is nothing to show, otherwise on whichever thread
            // calls the notice's `done`.
            auto finish = [evaluating, reply, success, error] {
                // Cleared before the reply, so that the reply itself may start another evaluation.
                evaluating->store(false);
                if (reply) reply(success, error);
            };
            // The caller may end the app on a failure: the user reads why first.
            if (success || conversation->cancelled || !conversation->asked || !options.tell) return finish();
            // Only PAM_AUTH_ERR gets the wrong-password text; an account found expired after a
            // correct password gets the general one.
            const PasswordFailure failure{
                .appName = options.appName,
                .message = result == PAM_AUTH_ERR ? kWrongPasswordFailure : kNotVerifiedFailure};
            options.queue->async([tell = options.tell, failure, finish] {
                // A second `done` would reply twice and could clear the flag while a later
                // evaluation holds it.
                auto once = std::make_shared<std::once_flag>();
                tell(failure, [once, finish] { std::call_once(*once, finish); });
            });
        }).detach();
    }

private:
    // Looks for the module's name in the file's text; a file that cannot be read yields empty text
    // and so no fingerprint.
    static bool mentionsFingerprint(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("pam_fprintd") != std::string::npos;
    }

    // Keeps the owner alive as long as any of its contexts.
    std::shared_ptr<PamLocalAuthentication> owner_;
    std::optional<std::filesystem::path> file_;
    int biometry_ = kLABiometryNone;
};

}  // namespace

PamLocalAuthentication::PamLocalAuthentication(Options options) : options_(std::move(options)) {}

std::shared_ptr<LocalAuthenticationContext> PamLocalAuthentication::makeContext() {
    // shared_from_this() throws unless the object is already held by a shared_ptr, so it must be
    // created as one.
    return std::make_shared<PamContext>(shared_from_this());
}

std::optional<std::filesystem::path> PamLocalAuthentication::serviceFile() const {
    // The service has to be a bare file name: a slash could lead out of the folders, and an
    // absolute path would replace the folder when joined.
    if (options_.service.empty() || options_.service.find('/') != std::string::npos || !currentUser())
        return std::nullopt;
    std::vector<std::filesystem::path> folders;
    const char* wrapper = std::getenv("PAM_WRAPPER");
    const char* wrapperDir = std::getenv("PAM_WRAPPER_SERVICE_DIR");
    if (wrapper && std::string(wrapper) == "1" && wrapperDir) folders.emplace_back(wrapperDir);
    // Earlier folders win: with the defaults, "login" in /etc/pam.d hides the one in
    // /usr/lib/pam.d.
    folders.insert(folders.end(), options_.configFolders.begin(), options_.configFolders.end());
    for (const auto& folder : folders) {
        std::error_code ec;
        const auto file = folder / options_.service;
        // With the error code this does not throw, so a folder that cannot be examined is passed
        // over like one without the file.
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

namespace {

// The app's name as a prompt's title, made ready as the prompt's text is:
// line breaks and other controls blanked, a long name cut at a character,
// direction controls taken out and right-to-left text isolated, so that the
// title cannot show itself in another order than it is written.
std::string promptTitle(const std::string& appName) {
    constexpr std::size_t kTitleBytes = 160;
    // Isolation comes last, so the cut cannot take away any mark it adds.
    return isolatedForDisplay(shortenedText(blankedLineBreaks(appName), kTitleBytes));
}

}  // namespace

PasswordAsker presenterPasswordAsker(std::shared_ptr<Presenter> presenter) {
    return [presenter](const PasswordQuestion& question, std::function<void(std::optional<std::string>)> answer) {
        // Answering at once matters: the PAM thread is waiting and would otherwise hang.
        if (!presenter || !presenter->host(PresentationHost::keyWindowTop)) return answer(std::nullopt);
        Alert alert;
        alert.title = promptTitle(question.appName);
        std::string message = question.reason;
        // Puts a blank line between parts but none before the first, so an empty reason leaves no
        // gap at the top; empty parts are skipped.
        auto add = [&message](const std::string& line) {
            if (!line.empty()) message += (message.empty() ? "" : "\n\n") + line;
        };
        // A visible question asks for something other than a password, so the line about the login
        // password would mislead.
        if (!question.echo && !question.user.empty()) add(accountLine(question.user));
        for (const auto& note : question.notes) add(note);
        alert.message = message;
        alert.textFields.push_back({.placeholder = question.prompt, .text = "", .secureEntry = !question.echo});
        alert.actions.push_back({.title = question.cancelTitle,
                                 .style = AlertAction::Style::cancel,
                                 .handler = [answer](const std::vector<std::string>&) { answer(std::nullopt); }});
        alert.actions.push_back({.title = question.fallbackTitle,
                                 .style = AlertAction::Style::defaultStyle,
                                 .handler = [answer](const std::vector<std::string>& texts) {
                                     // The texts are const, so this takes a copy; a missing field
                                     // gives an empty answer, which is not a cancel.
                                     std::string typed = texts.empty() ? std::string() : texts.front();
                                     answer(std::move(typed));
                                     // Clears whatever the move left behind in the local string.
                                     wipe(typed);
                                 }});
        presenter->presentAlert(PresentationHost::keyWindowTop, std::move(alert), true);
    };
}

PasswordFailureNotice presenterPasswordFailureNotice(std::shared_ptr<Presenter> presenter, std::string okTitle) {
    return [presenter, okTitle](const PasswordFailure& failure, std::function<void()> done) {
        // `done` must be called here too, since the reply and the release of the evaluation flag
        // hang on it.
        if (!presenter || !presenter->host(PresentationHost::keyWindowTop)) return done();
        Alert alert;
        alert.title = promptTitle(failure.appName);
        alert.message = failure.message;
        // Its one button answers Return, Escape and the window closing alike.
        alert.actions.push_back({.title = okTitle,
                                 .style = AlertAction::Style::defaultStyle,
                                 .handler = [done](const std::vector<std::string>&) { done(); }});
        presenter->presentAlert(PresentationHost::keyWindowTop, std::move(alert), true);
    };
}

std::string accountLine(const std::string& user) { return "Enter the login password of " + user + "."; }

}  // namespace twk::platform::desktop
