/*
 * Assembles the onboarding screen from settings that the constructor copies out of the shared
 * configuration. The body builds two layers, the page area and the buttons, and hands them to
 * `startupScreenLayers`. One index state ties them together: the pager and the dots write it
 * through a binding, and the skip button's visibility is worked out from it. Skip and action
 * buttons both end in the same `leave` step, which decides between dismissing and the offline
 * toast.
 */
#include "TarnwickScreens/OnBoardingScreen/OnBoardingScreen.h"

#include "AppServices.h"
#include "TarnwickScreens/NoInternetScreen.h"
#include "TarnwickScreens/OnBoardingScreen/Components/ActionButtons.h"
#include "TarnwickScreens/OnBoardingScreen/Components/CustomPageControl.h"
#include "TarnwickScreens/OnBoardingScreen/Components/PageView.h"
#include "TarnwickScreens/StartupScreenLayers.h"
#include "core/TarnwickConfig.h"

namespace twk::app {

std::string defaultOnboardingBgColor() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    if (config && config->onboarding && config->onboarding->bgColor) return *config->onboarding->bgColor;
    return "#FFFFFF";
}

OnBoardingScreen::OnBoardingScreen(Args a) : args(std::move(a)) {
    const auto& config = core::TarnwickConfig::sharedConfig;
    // This is a copy, so a configuration loaded later does not reach a screen that is already
    // built.
    if (config) onBoardingData = config->onboarding;
}

bool showsSkipButton(const std::optional<core::Onboarding>& onboarding, int index) {
    if (!onboarding || !onboarding->pages || !onboarding->skipButton) return false;
    const auto& pages = *onboarding->pages;
    // The index comes from the caller or from screen state and is not tied to the page count. With
    // 3 pages, 0 to 2 reach the lookup below and anything else hides the button.
    if (index < 0 || static_cast<std::size_t>(index) >= pages.size()) return false;
    return pages[static_cast<std::size_t>(index)].showSkipButton.value_or(false);
}

ui::Animation onboardingPageAreaAnimation() { return ui::Animation::easeInOut(); }
ui::Animation onboardingDotsAnimation() { return ui::Animation::spring(0.5, 1, 0); }

namespace {

// A value that differs at every rebuild, so the page area's animations apply
// to whatever changed.
long long freshAnimationKey() { return ++appServices().onboardingAnimationKey; }

}  // namespace

ui::Node OnBoardingScreen::body(ui::Context& cx) const {
    auto bgColor = cx.state("bgColor", args.bgColor);
    auto index = cx.state("currentlyActiveIndex", args.currentlyActiveIndex);
    const auto connectivity = connectivityStatus(cx, args.networkManagerService);
    const double width = cx.geometry().size.width;
    const double height = cx.geometry().size.height;
    const auto& data = onBoardingData;

    // Both exits: online, the owner takes over; offline, the toast.
    auto leave = [connectivity, onDismiss = args.onDismiss](const std::optional<std::string>& url) {
        // Connectivity is read at the moment of the tap, not when the body was built, so a change
        // in between counts. A missing status is treated as offline.
        if (connectivity && connectivity->isConnected.get()) {
            if (onDismiss) onDismiss(url);
        } else {
            showNoInternetToast();
        }
    };

    ui::Node pageArea = ui::Empty();
    if (data && data->pages) {
        const auto& pages = *data->pages;
        std::vector<ui::Node> pageNodes;
        for (std::size_t i = 0; i < pages.size(); ++i)
            pageNodes.push_back(
                ui::Node(PageView({.pageData = pages[i], .screenHeight = height})).tag(static_cast<int>(i)));
        // Taken once per build, so the dots and the column around them are given the same new
        // value.
        const long long key = freshAnimationKey();
        // With an empty page list no pager is built, but the column and its bottom padding remain,
        // and a configured dots control receives a count of 0.
        ui::Node pager = pages.empty()
                             ? ui::Empty()
                             : ui::Pager({.selection = index.binding(), .showsIndexDots = false}, std::move(pageNodes))
                                   .accessibilityId(kOnboardingPagerId);
        ui::Node dots = data->pageIndicator ? ui::Node(CustomPageControl({.totalPages = static_cast<int>(pages.size()),
                                                                          .pageIndicator = *data->pageIndicator,
                                                                          .currentPage = index.binding()}))
                                                  .animation(onboardingDotsAnimation(), key)
                                            : ui::Empty();
        pageArea = ui::VStack({.alignment = ui::HorizontalAlignment::center}, std::move(pager), std::move(dots))
                       .padding(ui::Edge::bottom, kOnboardingPageAreaBottomPadding)
                       .animation(onboardingPageAreaAnimation(), key)
                       .accessibilityId(kOnboardingPageAreaId);
    }

    // The two dereferences hold because `showsSkipButton` returns true only when both the settings
    // and the skip button are present. The condition must keep guarding them.
    ui::Node skip = showsSkipButton(data, index.get())
                        ? ui::Node(SkipButton({.skipButton = *data->skipButton, .onClick = [leave] { leave({}); }}))
                        : ui::Empty();
    ui::Node actions =
        data && data->actionButtons
            ? ui::Node(ActionButtons({.actionButtons = *data->actionButtons,
                                      .screenWidth = width,
                                      .onClick = [leave](const std::optional<std::string>& url) { leave(url); }}))
            : ui::Empty();
    // The spacer pushes the skip button to the top and the action buttons to the bottom, and it
    // stays when either of them is empty.
    ui::Node buttonLayer =
        ui::VStack({.alignment = ui::HorizontalAlignment::center}, std::move(skip), ui::Spacer(), std::move(actions));

    // The buttons form a layer of their own outside the pager, so they keep their place while
    // pages are swiped.
    std::vector<ui::Node> content;
    content.push_back(std::move(pageArea));
    content.push_back(std::move(buttonLayer));
    return startupScreenLayers({.stack = {.alignment = ui::Alignment::top},
                                .isStatusBarHidden = args.isStatusBarHidden,
                                .showBottomNotchBar = args.showBottomNotchBar,
                                .ignoredEdges = args.ignoredEdges},
                               bgColor, std::move(content));
}

}  // namespace twk::app
