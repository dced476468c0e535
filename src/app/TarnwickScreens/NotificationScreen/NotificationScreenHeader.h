#pragma once

#include <functional>
#include <string>

#include "ui/Ui.h"

namespace twk::app {

// The title-bar look of the inbox and downloads screens.
struct NotificationScreenConfig {
    std::string titleBarBgColor;
    std::string titleBarContentColor;
    std::string title;
    friend bool operator==(const NotificationScreenConfig&, const NotificationScreenConfig&) = default;
};

// The title bar of the inbox and downloads screens: a back chevron, a centred
// title and a thin divider along the bottom. 70 points high when the
// configuration asks for full screen, 50 otherwise.
struct NotificationScreenHeader : ui::View {
    struct Args {
        std::string title{};
        std::string bgColor{};
        std::string titleTextColor{};
        std::function<void()> onIconClick{};
        double topInsets = 0;  // only its sign counts
    };
    explicit NotificationScreenHeader(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The bar's height for the configuration loaded now.
double notificationScreenHeaderHeight();

inline constexpr const char* kHeaderBackButtonId = "headerBack";
inline constexpr const char* kHeaderTitleId = "headerTitle";

}  // namespace twk::app
