#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/Ui.h"

namespace twk::app {

// A configured pill button: at most 45 points high, as wide as offered but
// capped at 400 points on screens 500 points wide or more, filled, clipped to
// rounded corners whose radius is a percentage of the 45-point height, and
// outlined with the same radius (in the fill colour when no border colour is
// given). Its label is a CustomTextView at 18 points, weight 400, with the
// toolkit's default padding.
struct ButtonWithText : ui::View {
    struct Args {
        std::string text{};
        std::string textColor{};
        std::int64_t roundedCornerPercent = 0;
        std::string btnBGColor{};
        std::string borderColor{};  // "" means the fill colour
        std::int64_t borderWidth = 0;
        double screenWidth = 0;
        std::function<void()> action{};
    };
    explicit ButtonWithText(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

inline constexpr double kButtonHeight = 45;

// The button's maximum width: unbounded below 500 points of screen width,
// 400 points from 500 on.
double buttonMaxWidth(double screenWidth);
// The corner radius: the percentage of the 45-point height.
double buttonCornerRadius(std::int64_t roundedCornerPercent);

}  // namespace twk::app
