#pragma once

#include <string>

#include "ui/Ui.h"

namespace twk::app {

// A three-quarter ring turning without end in the middle of a filled disc:
// the spinner form of the page-load indicator.
//
// The disc is a 50-point circle of `bgColor`, with a black shadow at opacity
// 0.3, blur radius 10 and no offset when `enableShadow` is on. The ring is a
// 25-point circle outline trimmed to 0..0.75 of its length (from the
// rightmost point, clockwise), stroked 3 points wide in `indicatorColor` with
// round caps, turned by the state `rotation` about its centre. When the ring
// first appears, `rotation` goes to 360 with a linear 0.9 s animation that
// repeats for ever without reversing: one steady clockwise spin.
struct CircularProgressBar : ui::View {
    struct Args {
        double rotation = 0;  // the state's initial angle, in degrees
        std::string indicatorColor = "#0029FF";
        std::string bgColor = "#FFFFFF";
        bool enableShadow = false;
    };
    explicit CircularProgressBar(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The ring's endless turn.
ui::Animation circularProgressSpin();

// Accessibility ids of the two layers.
inline constexpr const char* kSpinnerDiscId = "spinnerDisc";
inline constexpr const char* kSpinnerRingId = "spinnerRing";

}  // namespace twk::app
