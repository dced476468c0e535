#pragma once

#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

// The name of the loader animation among the app's resources
// ("<resources>/pageLoader.json").
inline constexpr const char* kLoaderAnimationName = "pageLoader";

// No side of a loader frame is larger than this many points: a configured
// size far beyond any screen is drawn at this size instead.
inline constexpr double kLargestLoaderSide = 10000;

// The looping loader animation centred on a coloured background, sized by
// the record's `animationSize` (MEDIUM when absent); see the two size rules
// below. The background is white unless `animationBgColor` says otherwise.
// FULL: a plain fill of the whole area. Any other size: a fill framed to the
// background size, clipped to a continuous rounded rectangle with a corner
// radius of half the width (CIRCULAR) or a tenth of it, with a black shadow at
// opacity 0.3, blur radius 5 and no offset when `enableShadow` is on.
struct AnimationLoaderView : ui::View {
    struct Args {
        core::NavigationLoader data{};
        double screenHeight = 0;
        double screenWidth = 0;
    };
    explicit AnimationLoaderView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The animation's frame: FULL 310 x 310, LARGE 300 x 300, MEDIUM (or absent)
// 170 x 170, SMALL 90 x 90, FIXED_SIZE (width - 100) x (height - 100) of the
// record's `width` and `height` (0 when absent). Every side is finite and
// between 0 and kLargestLoaderSide: a FIXED_SIZE of 100 or less gives 0.
ui::Size loaderWidthHeight(const core::NavigationLoader& data);
// The background's frame: FULL the whole area, LARGE 350 x 350, MEDIUM (or
// absent) 200 x 200, SMALL 100 x 100, FIXED_SIZE `width` x `height`; every
// side finite and between 0 and kLargestLoaderSide.
ui::Size loaderBGWidthHeight(const core::NavigationLoader& data, double screenWidth, double screenHeight);
// The background's corner radius (half or a tenth of its width).
double loaderCornerRadius(const core::NavigationLoader& data, double backgroundWidth);

// What shows while a page loads, in the form the record's `type` picks:
//   ProgressBar: a 4-point track of `bgColor` ("#FFFFFF") along the top
//     edge, with a linear progress bar tinted `loaderColor` ("#0029FF") at
//     the top edge over it, showing `progress` out of 1;
//   VectorAnimation: AnimationLoaderView with the record and the two sizes;
//   CircularLoader: CircularProgressBar with rotation 0, `loaderColor`,
//     `bgColor` and `enableShadow` (defaults "#0029FF", "#FFFFFF", false);
//   no type: an empty 0 x 0 view.
// The two sizes and `rotation` are state: they keep the values the indicator
// was first shown with.
struct PageLoadingIndicator : ui::View {
    struct Args {
        core::NavigationLoader data{};
        ui::Binding<double> progress{};  // the page's load progress, 0 to 1; only read
        double screenHeight = 0;
        double screenWidth = 0;
        double rotation = 0;
    };
    explicit PageLoadingIndicator(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The progress a bar shows: the value within 0 and 1, 0 when it is not a
// number.
double shownProgress(double progress);

// Accessibility ids of the indicator's parts.
inline constexpr const char* kProgressTrackId = "pageLoadingTrack";
inline constexpr const char* kProgressBarId = "pageLoadingBar";
inline constexpr const char* kLoaderBackgroundId = "loaderBackground";
inline constexpr const char* kLoaderAnimationId = "loaderAnimation";

// What a screen reader calls the linear bar (with its value), rather than
// nothing or the toolkit's name for it.
inline constexpr const char* kProgressBarName = "Loading page";

}  // namespace twk::app
