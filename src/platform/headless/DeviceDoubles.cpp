/*
 * Plays the device's screens, prompts and network reports in memory, so that a test decides what
 * the user or the system answers. The presenter keeps a list of presentations plus indexes of the
 * alerts still open, and tapping an alert runs its handler. The two consent doubles park
 * completions while their state is undetermined, and an answer method stores the new state and
 * then releases them. The consent and network doubles guard their state with a mutex and call
 * completions and handlers after unlocking it, so a callback may call back into the same double.
 * The presenter takes no lock.
 */
#include "platform/headless/DeviceDoubles.h"

#include "platform/UserDefaults.h"

namespace twk::platform::headless {

std::optional<std::string> FakeDeviceInfo::installationIdentifier() const {
    // A null store counts as having no identifier, just as the switch does, and the generator is
    // then not passed on.
    if (!identifierAvailable || !store_) return std::nullopt;
    return storedInstallationIdentifier(*store_, generate_);
}

// Both hosts are read afresh at each presentation, so a test can take one away between two calls.
// A value other than mainWebView selects the key window's top host.
std::optional<HostInfo> RecordingPresenter::host(PresentationHost which) const {
    return which == PresentationHost::mainWebView ? mainWebViewHost : keyWindowTopHost;
}

void RecordingPresenter::presentShareSheet(PresentationHost on, ShareSheet sheet, bool animated) {
    if (!host(on)) {
        ++dropped;
        return;
    }
    Presentation p{Presentation::Kind::shareSheet, on, animated, std::move(sheet), {}, {}};
    presentations.push_back(std::move(p));
}

void RecordingPresenter::presentAlert(PresentationHost on, Alert alert, bool animated) {
    if (!host(on)) {
        ++dropped;
        return;
    }
    // The callback is copied first because the alert is moved into the record below. The copy also
    // stays valid if the callback presents something else and the vector reallocates.
    const auto shown = alert.onShown;
    Presentation p{Presentation::Kind::alert, on, animated, {}, std::move(alert), {}};
    presentations.push_back(std::move(p));
    // An index survives the growth of presentations, where a pointer would not. It stays right
    // only while entries are not removed or reordered, which matters to a test that edits the
    // public list.
    open_.push_back(presentations.size() - 1);
    // Runs last, when the alert is already recorded and open, so the callback can tap it at once.
    if (shown) shown();
}

void RecordingPresenter::presentInAppBrowser(PresentationHost on, const std::string& url, bool animated) {
    if (!host(on)) {
        ++dropped;
        return;
    }
    Presentation p{Presentation::Kind::inAppBrowser, on, animated, {}, {}, url};
    presentations.push_back(std::move(p));
}

// Looks only at the alert opened last; an older one can be tapped once those above it are closed.
// If two buttons share a title, the first wins. When no title matches, the alert stays open.
bool RecordingPresenter::tapAlertAction(const std::string& actionTitle, std::vector<std::string> fieldTexts) {
    if (open_.empty()) return false;
    const std::size_t index = open_.back();
    const Alert& alert = presentations[index].alert;
    for (const AlertAction& action : alert.actions) {
        if (action.title != actionTitle) continue;
        // Fills up from the first missing position: with two fields and one given text, i starts
        // at 1 and the second field's own text is appended. Surplus texts are passed on as they
        // are.
        for (std::size_t i = fieldTexts.size(); i < alert.textFields.size(); ++i)
            fieldTexts.push_back(alert.textFields[i].text);
        // The handler is copied and the alert closed before the call, since the handler may
        // present another alert. That could reallocate presentations and leave alert and action
        // dangling, and a later pop would close the new alert instead.
        auto handler = action.handler;
        open_.pop_back();
        if (handler) handler(fieldTexts);
        return true;
    }
    return false;
}

// The pointers lead into presentations, so they hold only until the next presentation is recorded.
std::vector<const Alert*> RecordingPresenter::openAlerts() const {
    std::vector<const Alert*> out;
    for (std::size_t index : open_) out.push_back(&presentations[index].alert);
    return out;
}

TrackingAuthorizationStatus FakeTrackingConsent::authorizationStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

// Each request made while undetermined counts as a prompt of its own, so two requests before an
// answer give two prompts and two waiting completions.
void FakeTrackingConsent::requestAuthorization(std::function<void(TrackingAuthorizationStatus)> completion) {
    TrackingAuthorizationStatus answer;
    {
        std::lock_guard lock(mutex_);
        if (status_ == TrackingAuthorizationStatus::notDetermined) {
            ++prompts_;
            pending_.push_back(std::move(completion));
            return;
        }
        answer = status_;
    }
    if (completion) completion(answer);
}

void FakeTrackingConsent::answerPrompt(TrackingAuthorizationStatus answer) {
    std::vector<std::function<void(TrackingAuthorizationStatus)>> waiting;
    {
        std::lock_guard lock(mutex_);
        status_ = answer;
        // Swapping empties the list under the lock, so each completion is delivered once, and a
        // request made from inside a completion cannot disturb the loop below.
        waiting.swap(pending_);
    }
    for (auto& completion : waiting)
        if (completion) completion(answer);
}

// Changes the status without delivering it: requests already waiting stay parked until
// answerPrompt().
void FakeTrackingConsent::setStatus(TrackingAuthorizationStatus value) {
    std::lock_guard lock(mutex_);
    status_ = value;
}

int FakeTrackingConsent::promptsShown() const {
    std::lock_guard lock(mutex_);
    return prompts_;
}

std::size_t FakeTrackingConsent::waiting() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

RecordPermission FakeCapturePermission::recordPermission() const {
    std::lock_guard lock(mutex_);
    return record_;
}

void FakeCapturePermission::requestRecordPermission(std::function<void(bool)> completion) {
    bool answer;
    {
        std::lock_guard lock(mutex_);
        if (record_ == RecordPermission::undetermined) {
            prompts_.push_back("microphone");
            micWaiting_.push_back(std::move(completion));
            return;
        }
        // Reached only for a decided state, so everything but granted is reported as false.
        answer = record_ == RecordPermission::granted;
    }
    if (completion) completion(answer);
}

CaptureAuthorizationStatus FakeCapturePermission::videoAuthorizationStatus() const {
    std::lock_guard lock(mutex_);
    return video_;
}

void FakeCapturePermission::requestVideoAccess(std::function<void(bool)> completion) {
    bool answer;
    {
        std::lock_guard lock(mutex_);
        if (video_ == CaptureAuthorizationStatus::notDetermined) {
            prompts_.push_back("camera");
            cameraWaiting_.push_back(std::move(completion));
            return;
        }
        // Only authorized yields true; the other decided states all count as a refusal.
        answer = video_ == CaptureAuthorizationStatus::authorized;
    }
    if (completion) completion(answer);
}

void FakeCapturePermission::answerMicrophonePrompt(bool granted) {
    std::vector<std::function<void(bool)>> waiting;
    {
        std::lock_guard lock(mutex_);
        record_ = granted ? RecordPermission::granted : RecordPermission::denied;
        waiting.swap(micWaiting_);
    }
    for (auto& completion : waiting)
        if (completion) completion(granted);
}

// Works like the microphone's answer but on its own state and list, so answering one prompt leaves
// requests for the other waiting.
void FakeCapturePermission::answerCameraPrompt(bool granted) {
    std::vector<std::function<void(bool)>> waiting;
    {
        std::lock_guard lock(mutex_);
        video_ = granted ? CaptureAuthorizationStatus::authorized : CaptureAuthorizationStatus::denied;
        waiting.swap(cameraWaiting_);
    }
    for (auto& completion : waiting)
        if (completion) completion(granted);
}

void FakeCapturePermission::setRecordPermission(RecordPermission value) {
    std::lock_guard lock(mutex_);
    record_ = value;
}

void FakeCapturePermission::setVideoStatus(CaptureAuthorizationStatus value) {
    std::lock_guard lock(mutex_);
    video_ = value;
}

std::vector<std::string> FakeCapturePermission::prompts() const {
    std::lock_guard lock(mutex_);
    return prompts_;
}

std::size_t FakeCapturePermission::waitingMicrophone() const {
    std::lock_guard lock(mutex_);
    return micWaiting_.size();
}

std::size_t FakeCapturePermission::waitingCamera() const {
    std::lock_guard lock(mutex_);
    return cameraWaiting_.size();
}

// A later start replaces the handler, and each call is counted, so a test can notice a repeated
// start.
void FakeNetworkMonitor::start(ConnectivityHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    ++starts_;
}

bool FakeNetworkMonitor::lastReportOnline() const {
    std::lock_guard lock(mutex_);
    return lastOnline_;
}

void FakeNetworkMonitor::report(NetworkConnectivity connectivity) {
    ConnectivityHandler handler;
    {
        std::lock_guard lock(mutex_);
        // Without a handler the report leaves no trace: lastOnline_ keeps its old value too.
        if (!handler_) return;
        lastOnline_ = connectivity == NetworkConnectivity::online;
        handler = handler_;
    }
    handler(connectivity);
}

int FakeNetworkMonitor::starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

}  // namespace twk::platform::headless
