#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CommonUIComponents/ButtonWithText.h"
#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

// The arguments of the pill button for a configured button record: absent
// texts and colours are "", the rounding 10 percent, the border width 0.
ButtonWithText::Args buttonArgs(const core::ButtonData& data, double screenWidth, std::function<void()> action);

// The configured action buttons side by side, 5 points apart, each offered an
// equal share of `screenWidth`; a tap hands the button's `url` (maybe absent)
// to `onClick`. An empty list draws nothing.
struct ActionButtons : ui::View {
    struct Args {
        std::vector<core::ButtonData> actionButtons{};
        double screenWidth = 0;
        std::function<void(const std::optional<std::string>&)> onClick{};
    };
    explicit ActionButtons(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The skip button, 100 points wide, at the trailing end of a full-width row.
struct SkipButton : ui::View {
    struct Args {
        core::ButtonData skipButton{};
        std::function<void()> onClick{};
    };
    explicit SkipButton(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

inline constexpr double kSkipButtonWidth = 100;
inline constexpr const char* kActionButtonId = "actionButton";
inline constexpr const char* kSkipButtonId = "skipButton";

}  // namespace twk::app
