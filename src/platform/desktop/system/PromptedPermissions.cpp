/*
 * Asks the user yes/no permission questions and remembers the answers under one key each. A
 * request goes through StoredQuestion::request(), which either posts the stored answer to the
 * worker or queues the callback and has ask() show an alert on the main thread. The alert's
 * buttons lead to settle(), which stores the answer and posts it to the callbacks waiting by then.
 * The two public classes only choose texts and keys and translate the optional Boolean into their
 * port's status values. The mutex guards the waiting list and the asking flag, and makes storing
 * an answer and emptying the list one step.
 */
#include "platform/desktop/system/PromptedPermissions.h"

#include "platform/BundleInfo.h"
#include "platform/Console.h"
#include "platform/MainQueue.h"
#include "platform/Presenter.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/system/SerialWorker.h"

namespace twk::platform::desktop {

namespace {

// A null bundle, a missing key, a value that is not a string and an empty string all come out as
// absent, so callers have one case to handle.
std::optional<std::string> infoText(const BundleInfo* bundle, const char* key) {
    if (!bundle) return std::nullopt;
    auto value = bundle->infoValue(key);
    if (value && value->is_string() && !value->get<std::string>().empty()) return value->get<std::string>();
    return std::nullopt;
}

std::optional<std::string> appName(const BundleInfo* bundle) {
    // An empty display name counts as absent too, so it falls through to CFBundleName.
    if (auto name = infoText(bundle, "CFBundleDisplayName")) return name;
    return infoText(bundle, "CFBundleName");
}

PromptTexts accessTexts(const BundleInfo* bundle, const char* device, const char* descriptionKey) {
    PromptTexts texts;
    const auto name = appName(bundle);
    // With the name Foo and the device "camera" this reads: "Foo" would like to access the camera.
    // The quotes belong to the name and go away with it.
    texts.title =
        (name ? "\"" + *name + "\" would like" : std::string("This app would like")) + " to access the " + device + ".";
    texts.message = infoText(bundle, descriptionKey);
    return texts;
}

}  // namespace

PromptTexts trackingPromptTexts(const BundleInfo* bundle) {
    PromptTexts texts;
    const auto name = appName(bundle);
    texts.title = "Allow " + (name ? "\"" + *name + "\"" : std::string("this app")) +
                  " to track your activity across other companies' apps and websites?";
    // Without a usage description the alert has a title and no message.
    texts.message = infoText(bundle, "NSUserTrackingUsageDescription");
    return texts;
}

PromptTexts microphonePromptTexts(const BundleInfo* bundle) {
    return accessTexts(bundle, "microphone", "NSMicrophoneUsageDescription");
}

PromptTexts cameraPromptTexts(const BundleInfo* bundle) {
    return accessTexts(bundle, "camera", "NSCameraUsageDescription");
}

StoredQuestion::StoredQuestion(PromptDependencies deps, std::shared_ptr<SerialWorker> worker, std::string key)
    : deps_(std::move(deps)), worker_(std::move(worker)), key_(std::move(key)) {}

// Takes no lock, because request() calls it with `mutex_` held and that mutex is not recursive. A
// missing store or a value that is not a Boolean reads as unanswered, so the next request asks
// again.
std::optional<bool> StoredQuestion::answer() const {
    if (!deps_.store) return std::nullopt;
    auto value = deps_.store->object(key_);
    if (value && value->is_boolean()) return value->get<bool>();
    return std::nullopt;
}

void StoredQuestion::request(PromptTexts texts, Deliver deliver) {
    std::optional<bool> stored;
    bool startAsking = false;
    {
        // Checked and queued under the lock that settle() stores under, so a
        // request never misses an answer that lands at the same moment.
        std::lock_guard lock(mutex_);
        stored = answer();
        if (!stored) {
            waiting_.push_back(std::move(deliver));
            // Only the request that finds no question under way starts one. Of two requests in a
            // row, the first sets `asking_` and asks, and the second just joins `waiting_`.
            startAsking = !asking_;
            asking_ = true;
        }
    }
    if (stored) {
        // Posted even though the answer is known, so a callback never runs inside the call to
        // request().
        worker_->post([deliver = std::move(deliver), allowed = *stored] {
            if (deliver) deliver(allowed);
        });
        return;
    }
    if (!startAsking) return;
    // Without a queue the question is asked directly on the calling thread.
    if (deps_.queue && !deps_.queue->isMainThread()) {
        // The weak reference keeps a queued call from prolonging the question's life; if the
        // object is gone by then, nothing is asked.
        deps_.queue->async([weak = weak_from_this(), texts = std::move(texts)]() mutable {
            if (auto self = weak.lock()) self->ask(std::move(texts));
        });
    } else {
        ask(std::move(texts));
    }
}

void StoredQuestion::ask(PromptTexts texts) {
    const auto on = PresentationHost::keyWindowTop;
    if (!deps_.presenter || !deps_.presenter->host(on)) {
        if (deps_.console) deps_.console->log("Permission prompt: no window to ask on; answered not allowed");
        // An absent answer that is not kept: the waiting requests are released, and a later one
        // may ask again once there is a window.
        settle(std::nullopt, false);
        return;
    }
    Alert alert;
    alert.title = texts.title;
    alert.message = texts.message;
    // Makes the handler for one button. The alert may outlive this object, hence the weak
    // reference; the field texts are ignored because the alert has no fields.
    auto answerWith = [weak = weak_from_this()](bool allowed) {
        return [weak, allowed](const std::vector<std::string>&) {
            if (auto self = weak.lock()) self->settle(allowed, true);
        };
    };
    // The cancel style makes this the action closingActionIndex() picks, so an alert that a test
    // leaves unanswered comes out as not allowed.
    alert.actions.push_back({texts.denyTitle, AlertAction::Style::cancel, answerWith(false)});
    alert.actions.push_back({texts.allowTitle, AlertAction::Style::defaultStyle, answerWith(true)});
    deps_.presenter->presentAlert(on, std::move(alert), true);
}

void StoredQuestion::settle(std::optional<bool> allowed, bool keep) {
    std::vector<Deliver> waiting;
    {
        std::lock_guard lock(mutex_);
        // Stored before the lock is released: a request that comes later finds the answer, and one
        // that came earlier is already in `waiting_`.
        if (keep && allowed && deps_.store) deps_.store->setBool(key_, *allowed);
        waiting.swap(waiting_);
        asking_ = false;
    }
    // Posted after unlocking, from a list no other thread can reach. The worker runs its tasks in
    // order, so callbacks are answered in the order they were queued.
    for (auto& deliver : waiting)
        worker_->post([deliver = std::move(deliver), allowed] {
            if (deliver) deliver(allowed);
        });
}

PromptedTrackingConsent::PromptedTrackingConsent(PromptDependencies deps)
    : deps_(std::move(deps)),
      worker_(std::make_shared<SerialWorker>("twk-consent")),
      question_(std::make_shared<StoredQuestion>(deps_, worker_, kTrackingAllowedKey)) {}

TrackingAuthorizationStatus PromptedTrackingConsent::authorizationStatus() const {
    const auto allowed = question_->answer();
    if (!allowed) return TrackingAuthorizationStatus::notDetermined;
    return *allowed ? TrackingAuthorizationStatus::authorized : TrackingAuthorizationStatus::denied;
}

void PromptedTrackingConsent::requestAuthorization(std::function<void(TrackingAuthorizationStatus)> completion) {
    question_->request(trackingPromptTexts(deps_.bundle.get()),
                       [completion = std::move(completion)](std::optional<bool> allowed) {
                           if (!completion) return;
                           // An absent answer means the question could not be asked, and is
                           // reported as undetermined, not as denied.
                           completion(!allowed   ? TrackingAuthorizationStatus::notDetermined
                                      : *allowed ? TrackingAuthorizationStatus::authorized
                                                 : TrackingAuthorizationStatus::denied);
                       });
}

PromptedCapturePermission::PromptedCapturePermission(PromptDependencies deps)
    : deps_(std::move(deps)),
      worker_(std::make_shared<SerialWorker>("twk-capture")),
      microphone_(std::make_shared<StoredQuestion>(deps_, worker_, kMicrophoneAllowedKey)),
      camera_(std::make_shared<StoredQuestion>(deps_, worker_, kCameraAllowedKey)) {}

RecordPermission PromptedCapturePermission::recordPermission() const {
    const auto allowed = microphone_->answer();
    if (!allowed) return RecordPermission::undetermined;
    return *allowed ? RecordPermission::granted : RecordPermission::denied;
}

void PromptedCapturePermission::requestRecordPermission(std::function<void(bool)> completion) {
    microphone_->request(microphonePromptTexts(deps_.bundle.get()),
                         [completion = std::move(completion)](std::optional<bool> allowed) {
                             // The port has only yes or no here, so a question that could not be
                             // asked becomes false, while recordPermission() goes on reporting
                             // undetermined.
                             if (completion) completion(allowed.value_or(false));
                         });
}

CaptureAuthorizationStatus PromptedCapturePermission::videoAuthorizationStatus() const {
    const auto allowed = camera_->answer();
    if (!allowed) return CaptureAuthorizationStatus::notDetermined;
    return *allowed ? CaptureAuthorizationStatus::authorized : CaptureAuthorizationStatus::denied;
}

void PromptedCapturePermission::requestVideoAccess(std::function<void(bool)> completion) {
    camera_->request(cameraPromptTexts(deps_.bundle.get()),
                     [completion = std::move(completion)](std::optional<bool> allowed) {
                         if (completion) completion(allowed.value_or(false));
                     });
}

}  // namespace twk::platform::desktop
