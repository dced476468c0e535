#pragma once

// The motion of one animated number of the GTK host (an opacity, an offset):
// the curves the view runtime names, played against a clock the caller
// supplies (the frame clock's time), and retargeted from wherever the number
// is when a new target arrives.

#include <optional>

#include "ui/Values.h"

namespace twk::platform::desktop {

// The toolkit's duration for a timing curve that names none.
inline constexpr double kDefaultAnimationDuration = 0.35;

// The eased fraction of a timing curve at `progress` (0 to 1, clamped):
// ease-in, ease-out and ease-in-out are the standard cubic curves
// (0.42, 0, 1, 1), (0, 0, 0.58, 1) and (0.42, 0, 0.58, 1). A spring has no
// timing curve: it gives `progress`.
double easedProgress(ui::Animation::Curve curve, double progress);

// The displacement from its target and the speed of a damped spring after
// `seconds`, started at `displacement` with `velocity` (units per second).
// `response` is the period of the undamped spring, `dampingFraction` 1 is
// critical damping.
struct SpringState {
    double displacement = 0;
    double velocity = 0;
};
SpringState springAt(double response, double dampingFraction, double displacement, double velocity, double seconds);

class Motion {
public:
    explicit Motion(double value = 0) : value_(value), target_(value) {}

    double value() const { return value_; }
    double velocity() const { return velocity_; }
    double target() const { return target_; }
    bool running() const { return running_; }

    // Heads for `target`. Without an animation the value is there at once.
    // With one, the move starts from the present value and speed at the next
    // step (a spring keeps the speed; a timing curve starts its course from
    // the present value). The same target again changes nothing: a move under
    // way goes on undisturbed.
    void moveTo(double target, const std::optional<ui::Animation>& animation);

    // Advances to `now` (seconds, any origin, never going back); the first
    // step of a move is its start. False once the value rests at its target;
    // an animation that repeats for ever never rests (a new target or none
    // ends it).
    bool step(double now);

private:
    void finish();

    double value_ = 0;
    double velocity_ = 0;
    double target_ = 0;
    bool running_ = false;
    ui::Animation animation_{};
    double from_ = 0;
    double startVelocity_ = 0;
    std::optional<double> start_{};
    double tolerance_ = 0;
};

}  // namespace twk::platform::desktop
