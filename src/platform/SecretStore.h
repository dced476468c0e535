#pragma once

#include <functional>
#include <string>

namespace twk::platform {

// The answer of a lookup. `locked` (the store holds the item but will not
// give it up now) and `failed` (no store answered, or it refused) are kept
// apart from `notFound`, which is a sure "nothing is stored".
struct SecretLookup {
    enum class Status { found, notFound, locked, failed };
    Status status = Status::failed;
    std::string secret;  // only with `found`
    std::string error;   // why, with `locked` and `failed`; never holds the secret
};

struct SecretResult {
    bool ok = false;
    std::string error;  // why, when not ok; never holds the secret
};

// A store of secrets kept encrypted by the system, each under a key of the
// app's choosing. A call may take long (a service that hangs), so callers
// never wait: every completion is called exactly once, on the main queue.
// Nothing the store is given is written anywhere in the clear or logged.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Stores `secret` under `key`, replacing any earlier one.
    virtual void store(const std::string& key, const std::string& secret,
                       std::function<void(SecretResult)> completion) = 0;
    virtual void lookup(const std::string& key, std::function<void(SecretLookup)> completion) = 0;
    // Removes the secret under `key`; ok when nothing was stored either.
    virtual void clear(const std::string& key, std::function<void(SecretResult)> completion) = 0;
};

}  // namespace twk::platform
