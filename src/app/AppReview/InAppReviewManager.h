#pragma once

namespace twk::app {

// The store's review prompt. Made for one use.
class InAppReviewManager {
public:
    InAppReviewManager() = default;
    virtual ~InAppReviewManager() = default;
    // When the configuration's enableInAppReview is true, asks for the prompt one
    // second later in the first foreground-active scene, if that is a window
    // scene. Nothing is reported back.
    virtual void showAppRating();
};

}  // namespace twk::app
