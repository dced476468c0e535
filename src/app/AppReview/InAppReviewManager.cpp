/*
 * Requests the system's review prompt one second after the call, when the configuration's switch
 * is present and true.
 */
#include "AppReview/InAppReviewManager.h"

#include "core/TarnwickConfig.h"
#include "platform/Services.h"

namespace twk::app {

void InAppReviewManager::showAppRating() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    if (!config || config->enableInAppReview != true) return;
    platform::mainQueue().asyncAfter(1.0, [] {
        auto review = platform::services().reviewPrompt;
        for (const platform::Scene& scene : review->connectedScenes()) {
            if (scene.activationState != platform::Scene::ActivationState::foregroundActive) continue;
            if (scene.isWindowScene) review->requestReview(scene);
            // The search ends at the first scene active in front, even when it is no window scene
            // and gets no request.
            return;
        }
    });
}

}  // namespace twk::app
