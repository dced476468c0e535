/*
 * Test doubles for device-owner authentication and for secret storage, both held in memory. A
 * context made by FakeLocalAuthentication reads its owner's settings at each call and queues its
 * prompts there, where they wait until the test calls answer. MemorySecretStore works out each
 * result during the call but delivers it through the main queue, so a test has to let that queue
 * run before it sees a completion. In both, a mutex guards the stored data and is released before
 * callbacks run.
 */
#include "platform/headless/AuthenticationDoubles.h"

#include "platform/Services.h"

namespace twk::platform::headless {

// Each context keeps just its own `checked_`; the rest lives in the owner and is read under the
// owner's mutex. Once the owner is gone, checks and evaluations answer biometryNotAvailable.
class FakeLocalAuthenticationContext final : public LocalAuthenticationContext {
public:
    // Held weakly: a prompt left waiting keeps its reply, and the reply may
    // keep this context; a strong owner would make that a cycle.
    explicit FakeLocalAuthenticationContext(const std::shared_ptr<FakeLocalAuthentication>& owner) : owner_(owner) {}

    bool canEvaluatePolicy(int, std::optional<PlatformError>& error) override {
        const auto owner = owner_.lock();
        if (!owner) {
            error = PlatformError{kLAErrorDomain, LAErrorCode::biometryNotAvailable};
            return false;
        }
        std::lock_guard lock(owner->mutex_);
        // Set even when the answer is no, so biometryType reports the owner's type after a failed
        // check as well.
        checked_ = true;
        error = owner->available_ ? std::nullopt : owner->checkError_;
        return owner->available_;
    }
    int biometryType() const override {
        const auto owner = owner_.lock();
        if (!owner) return kLABiometryNone;
        std::lock_guard lock(owner->mutex_);
        return checked_ ? owner->biometry_ : kLABiometryNone;
    }
    void evaluatePolicy(int policy, const std::string& localizedReason,
                        std::function<void(bool, std::optional<PlatformError>)> reply) override {
        const auto owner = owner_.lock();
        if (!owner) {
            if (reply) reply(false, PlatformError{kLAErrorDomain, LAErrorCode::biometryNotAvailable});
            return;
        }
        // Availability is not consulted here: a prompt is shown even after setAvailable(false).
        // The titles are read now, so later changes to the context do not alter a recorded prompt.
        owner->show({.policy = policy,
                     .reason = localizedReason,
                     .fallbackTitle = localizedFallbackTitle(),
                     .cancelTitle = localizedCancelTitle()},
                    std::move(reply));
    }

private:
    std::weak_ptr<FakeLocalAuthentication> owner_;
    bool checked_ = false;
};

std::shared_ptr<LocalAuthenticationContext> FakeLocalAuthentication::makeContext() {
    // shared_from_this needs this object to be owned by a shared_ptr already; otherwise it throws.
    return std::make_shared<FakeLocalAuthenticationContext>(shared_from_this());
}

// Both values are replaced together and also reach contexts made earlier. Passing false without an
// error makes the check fail with no error set.
void FakeLocalAuthentication::setAvailable(bool available, std::optional<PlatformError> checkError) {
    std::lock_guard lock(mutex_);
    available_ = available;
    checkError_ = std::move(checkError);
}

void FakeLocalAuthentication::setBiometryType(int type) {
    std::lock_guard lock(mutex_);
    biometry_ = type;
}

void FakeLocalAuthentication::show(Prompt prompt, std::function<void(bool, std::optional<PlatformError>)> reply) {
    {
        std::lock_guard lock(mutex_);
        shown_.push_back(prompt);
        waiting_.push_back({prompt, std::move(reply)});
    }
    // Called after the prompt is queued and the mutex is released, so the callback may call answer
    // at once; under the lock that would deadlock.
    if (onPrompt) onPrompt(prompt);
}

bool FakeLocalAuthentication::answer(bool success, std::optional<PlatformError> error) {
    std::function<void(bool, std::optional<PlatformError>)> reply;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) return false;
        // The reply leaves the queue before it runs unlocked, so it may start another evaluation.
        // With two prompts waiting, one answer takes waiting() from 2 to 1 while prompts() still
        // returns 2.
        reply = std::move(waiting_.front().reply);
        waiting_.pop_front();
    }
    if (reply) reply(success, std::move(error));
    return true;
}

std::vector<FakeLocalAuthentication::Prompt> FakeLocalAuthentication::prompts() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

std::size_t FakeLocalAuthentication::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

namespace {
template <typename Answer>
void answerOnMain(std::function<void(Answer)> completion, Answer answer) {
    // The queued block owns the completion and the answer, so both outlive the store call that
    // made them.
    mainQueue().async([completion = std::move(completion), answer = std::move(answer)] {
        if (completion) completion(answer);
    });
}
}  // namespace

void MemorySecretStore::store(const std::string& key, const std::string& secret,
                              std::function<void(SecretResult)> completion) {
    SecretResult result{.ok = available && !locked, .error = {}};
    if (!available) result.error = "no secret store";
    else if (locked) result.error = "the secret store is locked";
    else {
        std::lock_guard lock(mutex_);
        // Storing under an existing key replaces its secret.
        secrets_[key] = secret;
    }
    answerOnMain(std::move(completion), std::move(result));
}

void MemorySecretStore::lookup(const std::string& key, std::function<void(SecretLookup)> completion) {
    using S = SecretLookup::Status;
    SecretLookup result;
    if (!available) result = {.status = S::failed, .secret = {}, .error = "no secret store"};
    else {
        std::lock_guard lock(mutex_);
        const auto it = secrets_.find(key);
        // A missing key is reported as notFound even while the store is locked; `locked` is the
        // answer for keys that exist.
        if (it == secrets_.end()) result.status = S::notFound;
        else if (locked) result = {.status = S::locked, .secret = {}, .error = "the secret store is locked"};
        else result = {.status = S::found, .secret = it->second, .error = {}};
    }
    answerOnMain(std::move(completion), std::move(result));
}

void MemorySecretStore::clear(const std::string& key, std::function<void(SecretResult)> completion) {
    SecretResult result{.ok = available && !locked, .error = {}};
    if (!available) result.error = "no secret store";
    else if (locked) result.error = "the secret store is locked";
    else {
        std::lock_guard lock(mutex_);
        // Erasing a key that is not there changes nothing and still reports ok.
        secrets_.erase(key);
    }
    answerOnMain(std::move(completion), std::move(result));
}

// Ignores `available` and `locked`, so a test can inspect what is stored while calls to the store
// fail.
std::optional<std::string> MemorySecretStore::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = secrets_.find(key);
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
}

}  // namespace twk::platform::headless
