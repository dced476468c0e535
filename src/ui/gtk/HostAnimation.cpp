/*
 * Turns clock time into a value and a speed, either through a cubic timing curve or through the
 * closed-form solution of a damped spring. moveTo records where a move begins and how fast, step
 * evaluates the curve or spring at the time elapsed since its first call, and finish puts the
 * value at rest on the target. The speed is kept up to date on both paths, so a spring that
 * interrupts another move can carry on from it.
 */
#include "ui/gtk/HostAnimation.h"

#include <algorithm>
#include <cmath>

namespace twk::platform::desktop {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A spring that has not come to rest by then is put at its target.
constexpr double kLongestSpring = 10;

// A cubic whose end points are fixed at 0 and 1, so only the two inner control values are passed:
// the term for the start drops out and the one for the end is t * t * t.
struct Bezier {
    double x1, y1, x2, y2;
    static double at(double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    }
    static double slope(double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
    }
    // y for the x = progress, solving x(t) by Newton's method with bisection
    // as the fallback.
    double operator()(double progress) const {
        double t = progress;
        for (int i = 0; i < 8; ++i) {
            const double error = at(x1, x2, t) - progress;
            const double d = slope(x1, x2, t);
            if (std::abs(error) < 1e-9) return at(y1, y2, t);
            // A nearly flat x(t) would make the division below blow up, so bisection takes over.
            if (std::abs(d) < 1e-9) break;
            t = std::clamp(t - error / d, 0.0, 1.0);
        }
        // x(t) rises with t while x1 and x2 lie in 0 to 1, so the half that holds the solution is
        // known from one comparison.
        double lo = 0, hi = 1;
        t = progress;
        for (int i = 0; i < 60; ++i) {
            const double x = at(x1, x2, t);
            if (std::abs(x - progress) < 1e-9) break;
            (x < progress ? lo : hi) = t;
            t = (lo + hi) / 2;
        }
        return at(y1, y2, t);
    }
};

}  // namespace

double easedProgress(ui::Animation::Curve curve, double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    switch (curve) {
        case ui::Animation::Curve::easeIn: return Bezier{0.42, 0, 1, 1}(p);
        case ui::Animation::Curve::easeOut: return Bezier{0, 0, 0.58, 1}(p);
        case ui::Animation::Curve::easeInOut: return Bezier{0.42, 0, 0.58, 1}(p);
        case ui::Animation::Curve::linear:
        case ui::Animation::Curve::spring: return p;
    }
    return p;
}

SpringState springAt(double response, double dampingFraction, double x0, double v0, double t) {
    // The floor keeps a response of zero from dividing by zero.
    const double omega = 2 * kPi / std::max(response, 1e-3);
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta < 1) {
        const double a = zeta * omega;
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        // A and B are fitted to the start: at t = 0 the result is x0, and B * wd - a * A gives
        // back v0.
        const double A = x0, B = (v0 + a * x0) / wd;
        const double e = std::exp(-a * t), c = std::cos(wd * t), s = std::sin(wd * t);
        return {e * (A * c + B * s), e * ((B * wd - a * A) * c - (a * B + A * wd) * s)};
    }
    // Needs its own form: wd above would be 0, and so would r2 - r1 below, and both are divisors.
    if (zeta == 1) {
        const double A = x0, B = v0 + omega * x0;
        const double e = std::exp(-omega * t);
        return {(A + B * t) * e, (B - omega * (A + B * t)) * e};
    }
    const double root = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - root), r2 = -omega * (zeta + root);
    const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
    const double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
    return {c1 * e1 + c2 * e2, c1 * r1 * e1 + c2 * r2 * e2};
}

void Motion::moveTo(double target, const std::optional<ui::Animation>& animation) {
    if (target == target_) return;
    target_ = target;
    if (!animation || (value_ == target && velocity_ == 0)) {
        finish();
        return;
    }
    animation_ = *animation;
    from_ = value_;
    startVelocity_ = velocity_;
    // The next step sets the start anew; a kept one would count the previous move's time into this
    // one.
    start_.reset();
    // Close enough to rest: a thousandth of the way, never finer than a
    // ten-thousandth of a unit (an opacity step, a fraction of a pixel).
    tolerance_ = std::max(1e-4, std::abs(target - value_) * 1e-3);
    running_ = true;
}

bool Motion::step(double now) {
    if (!running_) return false;
    if (!start_) start_ = now;
    const double t = std::max(0.0, now - *start_);
    if (animation_.curve == ui::Animation::Curve::spring) {
        const SpringState s =
            springAt(animation_.response, animation_.dampingFraction, from_ - target_, startVelocity_, t);
        // Both must be small: a spring swinging through its target has no displacement but is
        // still moving.
        if ((std::abs(s.displacement) < tolerance_ && std::abs(s.velocity) < tolerance_ * 10) || t > kLongestSpring) {
            finish();
            return false;
        }
        value_ = target_ + s.displacement;
        velocity_ = s.velocity;
        return true;
    }
    const double duration = animation_.duration.value_or(kDefaultAnimationDuration);
    double p = duration > 0 ? t / duration : 1;
    bool backwards = false;
    if (animation_.repeatsForever && duration > 0) {
        // Each cycle starts again from where the move began (or turns back);
        // the start moves on a whole number of cycles, so time stays small.
        const double cycles = std::floor(p);
        // A there-and-back period keeps odd cycles odd after the shift. With a duration of 2 and t
        // = 7, p is 3.5 and cycles 3: the start moves by 4, and this step runs backwards at p =
        // 0.5.
        const double period = animation_.autoreverses ? 2 * duration : duration;
        *start_ += std::floor(t / period) * period;
        backwards = animation_.autoreverses && std::fmod(cycles, 2.0) != 0;
        p -= cycles;
    } else if (p >= 1) {
        finish();
        return false;
    }
    const double span = target_ - from_;
    const double along = backwards ? 1 - p : p;
    value_ = from_ + span * easedProgress(animation_.curve, along);
    const double h = 1e-4;
    // Near 0 and 1 the interval is cut short, hence the division by its actual width.
    const double slope = (easedProgress(animation_.curve, std::min(1.0, p + h)) -
                          easedProgress(animation_.curve, std::max(0.0, p - h))) /
                         (std::min(1.0, p + h) - std::max(0.0, p - h));
    velocity_ = (backwards ? -span : span) * slope / duration;
    return true;
}

void Motion::finish() {
    value_ = target_;
    velocity_ = 0;
    running_ = false;
    start_.reset();
}

}  // namespace twk::platform::desktop
