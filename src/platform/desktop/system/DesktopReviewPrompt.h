#pragma once

#include <functional>
#include <memory>

#include "platform/ReviewPrompt.h"

typedef struct _GtkApplication GtkApplication;

namespace twk::platform {
class Console;
}

namespace twk::platform::desktop {

// The application's windows as scenes, and no rating prompt: a Linux desktop
// has no store that asks for a rating, so a review request shows nothing and
// writes one console line (the platform is free to decline, and here it always
// does).
//
// Each window of the GTK application is a window scene, in the application's
// order (most recently focused first), named "window-<id>". The focused window
// (else the shown window that was focused last) is foreground-active, other
// shown windows foreground-inactive, hidden or minimised windows background.
class DesktopReviewPrompt final : public ReviewPrompt {
public:
    struct Options {
        std::shared_ptr<Console> console{};
        std::function<GtkApplication*()> application{};  // null while there is none
    };
    explicit DesktopReviewPrompt(Options options) : options_(std::move(options)) {}

    std::vector<Scene> connectedScenes() const override;
    void requestReview(const Scene& scene) override;

private:
    Options options_;
};

}  // namespace twk::platform::desktop
