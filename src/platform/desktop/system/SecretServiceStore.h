#pragma once

#include <memory>
#include <string>

#include "platform/SecretStore.h"

namespace twk::platform {
class MainQueue;
}

namespace twk::platform::desktop {

class SerialWorker;

// Secrets in the desktop's Secret Service (the login keyring), through
// libsecret. Each secret is an item of the default collection labelled with
// its key and found by the key attribute. Every call runs on a worker thread
// of its own (a service that hangs can hold one call for 50 s) and answers on
// the main queue. A locked collection is never unlocked from here: a lookup
// answers `locked`, a store or clear fails. No service: every call fails and
// nothing is stored anywhere.
class SecretServiceStore final : public SecretStore {
public:
    // `schemaName` names the app's items: another app's (another name) are
    // neither found nor changed.
    explicit SecretServiceStore(std::shared_ptr<MainQueue> queue, std::string schemaName = kSchemaName);
    ~SecretServiceStore() override;

    void store(const std::string& key, const std::string& secret,
               std::function<void(SecretResult)> completion) override;
    void lookup(const std::string& key, std::function<void(SecretLookup)> completion) override;
    void clear(const std::string& key, std::function<void(SecretResult)> completion) override;

    // The default app's schema name (others: "<app id>.Secret") and the one attribute.
    static constexpr const char* kSchemaName = "org.tarnwick.app.Secret";
    static constexpr const char* kKeyAttribute = "key";

    struct Schema;

private:
    std::shared_ptr<MainQueue> queue_;
    std::shared_ptr<const Schema> schema_;
    std::unique_ptr<SerialWorker> worker_;
};

}  // namespace twk::platform::desktop
