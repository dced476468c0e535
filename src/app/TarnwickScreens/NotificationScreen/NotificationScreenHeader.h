#pragma once

#include <functional>
#include <map>
#include <string>

#include "Utils/NotificationScreenConfig.h"
#include "ui/Ui.h"

namespace twk::app {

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

// The inbox's title bar for a link's query parameters: the configured status
// bar colour (or "#FFFFFF"), "#111111" and "Notifications", each replaced by
// the parameter of the same name when the link has it (even when empty).
NotificationScreenConfig getNotificationConfigFromParams(const std::map<std::string, std::string>& params);

// The bar's height for the configuration loaded now.
double notificationScreenHeaderHeight();

inline constexpr const char* kHeaderBackButtonId = "headerBack";
inline constexpr const char* kHeaderTitleId = "headerTitle";

}  // namespace twk::app
