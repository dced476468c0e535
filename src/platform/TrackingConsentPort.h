#pragma once

#include <functional>

namespace twk::platform {

// The system's record of whether the user lets this app track them across
// other companies' apps and sites.
enum class TrackingAuthorizationStatus { notDetermined, restricted, denied, authorized };

class TrackingConsent {
public:
    virtual ~TrackingConsent() = default;

    virtual TrackingAuthorizationStatus authorizationStatus() const = 0;

    // Asks the user for consent. The system shows its prompt only while the
    // status is not determined and otherwise answers with the stored status. The
    // answer is delivered once on a queue of the system's choosing (not the main
    // queue); callers that touch main-thread state hop there themselves.
    virtual void requestAuthorization(std::function<void(TrackingAuthorizationStatus)> completion) = 0;
};

}  // namespace twk::platform
