#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocalAuthentication.h"
#include "platform/SecretStore.h"

namespace twk::platform::headless {

// Device-owner authentication whose answers a test scripts. The availability
// check answers `available`/`checkError` with `biometry`; each evaluation
// records the prompt's texts and waits until the test answers it.
class FakeLocalAuthentication final : public LocalAuthentication,
                                      public std::enable_shared_from_this<FakeLocalAuthentication> {
public:
    struct Prompt {
        int policy = 0;
        std::string reason;
        std::optional<std::string> fallbackTitle;
        std::optional<std::string> cancelTitle;
    };

    std::shared_ptr<LocalAuthenticationContext> makeContext() override;

    // The availability check's answer.
    void setAvailable(bool available, std::optional<PlatformError> checkError = std::nullopt);
    void setBiometryType(int type);

    // Answers the oldest waiting prompt, on the calling thread (the service's
    // own queue, as far as the app can tell). False when none waits.
    bool answer(bool success, std::optional<PlatformError> error = std::nullopt);
    // Every prompt shown so far, in order, and how many still wait.
    std::vector<Prompt> prompts() const;
    std::size_t waiting() const;
    // Called (on the caller's thread) each time a prompt is shown.
    std::function<void(const Prompt&)> onPrompt;

private:
    friend class FakeLocalAuthenticationContext;
    struct Waiting {
        Prompt prompt;
        std::function<void(bool, std::optional<PlatformError>)> reply;
    };
    void show(Prompt prompt, std::function<void(bool, std::optional<PlatformError>)> reply);

    mutable std::mutex mutex_;
    bool available_ = true;
    std::optional<PlatformError> checkError_;
    int biometry_ = kLABiometryFaceID;
    std::vector<Prompt> shown_;
    std::deque<Waiting> waiting_;
};

// Secrets in memory, answered on the main queue. A test may make the store
// absent (every call fails) or locked (lookups answer `locked`, stores fail).
class MemorySecretStore final : public SecretStore {
public:
    void store(const std::string& key, const std::string& secret,
               std::function<void(SecretResult)> completion) override;
    void lookup(const std::string& key, std::function<void(SecretLookup)> completion) override;
    void clear(const std::string& key, std::function<void(SecretResult)> completion) override;

    bool available = true;
    bool locked = false;
    std::optional<std::string> value(const std::string& key) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
};

}  // namespace twk::platform::headless
