#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TarnwickScreens/ConnectivityStatus.h"
#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

// The configured onboarding background ("#FFFFFF" when absent).
std::string defaultOnboardingBgColor();

// The onboarding pages: a horizontal pager with optional page dots, a skip
// button on pages that ask for it, and the action buttons at the bottom. The
// user leaves only through a button and only while online (`onDismiss` with
// the tapped action button's URL, or none for skip); offline a tap shows the
// offline toast and the screen stays.
struct OnBoardingScreen : ui::View {
    struct Args {
        bool isStatusBarHidden = false;
        bool showBottomNotchBar = false;
        platform::EdgeSet ignoredEdges{};
        std::string bgColor = defaultOnboardingBgColor();
        int currentlyActiveIndex = 0;
        std::function<void(const std::optional<std::string>&)> onDismiss{};
        // The environment's status when none is given.
        std::shared_ptr<ConnectivityStatus> networkManagerService{};
    };
    // Takes the onboarding settings of the loaded configuration.
    explicit OnBoardingScreen(Args args);
    ui::Node body(ui::Context& context) const override;

    std::optional<core::Onboarding> onBoardingData;
    Args args;
};

// Whether the skip button shows on page `index`: the page exists (index in
// bounds), asks for it, and a skip button is configured.
bool showsSkipButton(const std::optional<core::Onboarding>& onboarding, int index);

// The animations of the page area: every change eases in and out (the
// toolkit's default curve); the dots' changes spring (response 0.5 s, full
// damping, no blend).
ui::Animation onboardingPageAreaAnimation();
ui::Animation onboardingDotsAnimation();

inline constexpr double kOnboardingPageAreaBottomPadding = 80;
inline constexpr const char* kOnboardingPagerId = "onboardingPager";
inline constexpr const char* kOnboardingPageAreaId = "onboardingPageArea";

}  // namespace twk::app
