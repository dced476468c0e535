/*
 * Chooses and draws the page-load indicator from a configuration record. The indicator's body
 * branches on the record's type and either builds a progress bar itself or hands over to the
 * animation view or the spinner. The animation view takes its sizes from two parallel functions,
 * one for the picture and one for the background behind it, and its corner radius from the
 * background's width. Configured numbers are bounded before they reach a frame, and absent
 * settings get defaults at the point of use.
 */
#include "CommonUIComponents/PageLoadingIndicator.h"

#include <algorithm>
#include <cmath>

#include "CommonUIComponents/CircularProgressBar.h"
#include "Utils/Colors.h"

namespace twk::app {

using core::NavigationLoaderAnimationShape;
using core::NavigationLoaderAnimationSize;
using core::NavigationLoaderType;

namespace {

// A side of a frame: never negative, NaN or infinite, never past the largest.
double side(double points) { return std::isfinite(points) && points > 0 ? std::min(points, kLargestLoaderSide) : 0; }

// Bounds the two sides independently, so one bad side becomes 0 without changing the other.
ui::Size sized(double width, double height) { return {side(width), side(height)}; }

}  // namespace

// The fixed sizes are each smaller than the matching background in loaderBGWidthHeight, which
// leaves a margin around the picture; the two tables have to be changed together.
ui::Size loaderWidthHeight(const core::NavigationLoader& data) {
    switch (data.animationSize.value_or(NavigationLoaderAnimationSize::MEDIUM)) {
        case NavigationLoaderAnimationSize::FULL: return {310, 310};
        case NavigationLoaderAnimationSize::LARGE: return {300, 300};
        case NavigationLoaderAnimationSize::MEDIUM: return {170, 170};
        case NavigationLoaderAnimationSize::SMALL: return {90, 90};
        case NavigationLoaderAnimationSize::FIXED_SIZE: {
            // The background's sides, bounded first, less 100 points each.
            const ui::Size background = sized(data.width.value_or(0), data.height.value_or(0));
            // Bounded a second time because the subtraction can go below zero: 250 x 80 gives 150
            // x 0. A width of 20000 is first cut to 10000 and so gives 9900.
            return sized(background.width - 100, background.height - 100);
        }
        // A size value outside the known ones leaves the switch and gets a zero frame, unlike an
        // absent size, which counts as MEDIUM.
        case NavigationLoaderAnimationSize::unlisted: break;
    }
    return {0, 0};
}

ui::Size loaderBGWidthHeight(const core::NavigationLoader& data, double screenWidth, double screenHeight) {
    switch (data.animationSize.value_or(NavigationLoaderAnimationSize::MEDIUM)) {
        // AnimationLoaderView does not come here for FULL, since it leaves that background
        // unframed.
        case NavigationLoaderAnimationSize::FULL: return sized(screenWidth, screenHeight);
        case NavigationLoaderAnimationSize::LARGE: return {350, 350};
        case NavigationLoaderAnimationSize::MEDIUM: return {200, 200};
        case NavigationLoaderAnimationSize::SMALL: return {100, 100};
        case NavigationLoaderAnimationSize::FIXED_SIZE: return sized(data.width.value_or(0), data.height.value_or(0));
        case NavigationLoaderAnimationSize::unlisted: break;
    }
    return {0, 0};
}

// A 200-point background gets a radius of 100 when CIRCULAR and 20 otherwise. An absent shape
// compares unequal to CIRCULAR, so it takes the tenth. Only the width counts, even when a
// FIXED_SIZE background is not square.
double loaderCornerRadius(const core::NavigationLoader& data, double backgroundWidth) {
    return data.animationShape == NavigationLoaderAnimationShape::CIRCULAR ? backgroundWidth / 2 : backgroundWidth / 10;
}

// NaN is tested first because it fails both of std::clamp's comparisons and would come through
// unchanged. Otherwise 1.4 shows as 1 and -0.2 as 0.
double shownProgress(double progress) { return std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0); }

ui::Node AnimationLoaderView::body(ui::Context&) const {
    const auto& data = args.data;
    const ui::Color color = colorFromHexString(data.animationBgColor.value_or("#FFFFFF"), 1.0);
    const ui::Size animation = loaderWidthHeight(data);
    ui::Node background = ui::ColorView(color);
    // An absent size also differs from FULL, so it enters this branch and is framed as MEDIUM.
    if (data.animationSize != NavigationLoaderAnimationSize::FULL) {
        const ui::Size size = loaderBGWidthHeight(data, args.screenWidth, args.screenHeight);
        const bool shadow = data.enableShadow.value_or(false);
        // The shadow follows the clipping, which would otherwise cut it off. When it is switched
        // off it stays in the chain with zero opacity and radius, and draws nothing.
        background = std::move(background)
                         .frame({.width = size.width, .height = size.height})
                         .clipShape({ui::ShapeKind::roundedRectangle, loaderCornerRadius(data, size.width),
                                     ui::CornerStyle::continuous})
                         .shadow({.color = {0, 0, 0, shadow ? 0.3 : 0}, .radius = shadow ? 5.0 : 0.0, .x = 0, .y = 0});
    }
    return ui::ZStack({.alignment = ui::Alignment::center}, std::move(background).accessibilityId(kLoaderBackgroundId),
                      ui::VStack({.alignment = ui::HorizontalAlignment::center},
                                 ui::VectorAnimation({.name = kLoaderAnimationName, .loop = true, .playing = true})
                                     .frame({.width = animation.width, .height = animation.height})
                                     .accessibilityId(kLoaderAnimationId)));
}

ui::Node PageLoadingIndicator::body(ui::Context& cx) const {
    // The state is requested before any branch on the type, so every build asks for the same
    // entries whichever form is shown.
    const auto screenHeight = cx.state("screenHeight", args.screenHeight);
    const auto screenWidth = cx.state("screenWidth", args.screenWidth);
    // Kept as the view's own state; nothing is drawn from it (the spinner
    // keeps its own angle).
    (void)cx.state("rotation", args.rotation);
    const auto& data = args.data;
    if (!data.type) return ui::Empty().frame({.width = 0, .height = 0});
    switch (*data.type) {
        case NavigationLoaderType::VectorAnimation:
            // Passes on the sizes held in state, not those in `args`, so a later change of the
            // arguments does not resize the loader.
            return AnimationLoaderView(
                {.data = data, .screenHeight = screenHeight.get(), .screenWidth = screenWidth.get()});
        case NavigationLoaderType::ProgressBar:
            // Two layers: the track along the top edge, the bar over it.
            return ui::ZStack(
                ui::VStack({.alignment = ui::HorizontalAlignment::center},
                           ui::ColorView(colorFromHexString(data.bgColor.value_or("#FFFFFF"), 1.0))
                               .frame({.height = 4})
                               .accessibilityId(kProgressTrackId),
                           ui::Spacer()),
                ui::VStack({.alignment = ui::HorizontalAlignment::center},
                           ui::ProgressBar({.style = ui::ProgressArgs::Style::linear,
                                            .value = shownProgress(args.progress.get()),
                                            .tint = colorFromHexString(data.loaderColor.value_or("#0029FF"), 1.0)})
                               .accessibilityId(kProgressBarId)
                               .accessibility({.label = kProgressBarName}),
                           ui::Spacer()));
        case NavigationLoaderType::CircularLoader:
            return CircularProgressBar({.rotation = 0,
                                        .indicatorColor = data.loaderColor.value_or("#0029FF"),
                                        .bgColor = data.bgColor.value_or("#FFFFFF"),
                                        .enableShadow = data.enableShadow.value_or(false)});
        // An unknown type falls through to the same empty view as an absent one.
        case NavigationLoaderType::unlisted: break;
    }
    return ui::Empty().frame({.width = 0, .height = 0});
}

}  // namespace twk::app
