#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/Ui.h"

namespace twk::app {

// One configured text: shown verbatim in the system font, in a six-digit
// colour text whose alpha is multiplied by an opacity. Absent settings give
// white ("#FFFFFF"), 15 points and weight 500 (medium); an absent opacity
// counts as 1.0. No frame, padding or line limit: the text wraps as it needs.
struct CustomTextView : ui::View {
    struct Args {
        std::optional<std::string> textColor{};
        std::string text{};
        std::optional<std::int64_t> fontWeight{};  // 0 to 999
        std::optional<std::int64_t> fontSize{};    // points
        std::optional<double> textColorOpacity = 1.0;
        ui::TextAlignment multilineTextAlignment = ui::TextAlignment::center;
    };
    explicit CustomTextView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The text colour the view draws with.
platform::Color customTextColor(const std::optional<std::string>& textColor, std::optional<double> opacity);

}  // namespace twk::app
