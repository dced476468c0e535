#pragma once

#include <string>
#include <vector>

namespace twk::platform {

// One of the application's connected scenes (its windows and other surfaces).
struct Scene {
    enum class ActivationState { unattached, foregroundActive, foregroundInactive, background };
    std::string identifier;
    ActivationState activationState = ActivationState::foregroundActive;
    bool isWindowScene = true;
};

// The store's rating prompt. Main thread only.
class ReviewPrompt {
public:
    virtual ~ReviewPrompt() = default;
    // The application's connected scenes, in the system's order.
    virtual std::vector<Scene> connectedScenes() const = 0;
    // Asks the system to show the review prompt in `scene`. Whether it does is
    // the system's decision; nothing is reported back.
    virtual void requestReview(const Scene& scene) = 0;
};

}  // namespace twk::platform
