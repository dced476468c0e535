/*
 * Works out the title bar's settings and draws the bar. Settings start from the shared
 * configuration, with fixed fallbacks, and a link's parameters are laid over them. The height is
 * read from the same shared configuration each time the bar is built, so it follows the
 * configuration loaded at that moment.
 */
#include "TarnwickScreens/NotificationScreen/NotificationScreenHeader.h"

#include "CommonUIComponents/CustomDivider.h"
#include "CommonUIComponents/CustomTextView.h"
#include "Utils/Colors.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickIcons.h"

namespace twk::app {

NotificationScreenConfig getNotificationConfigFromParams(const std::map<std::string, std::string>& params) {
    const auto& shared = core::TarnwickConfig::sharedConfig;
    NotificationScreenConfig config{shared && shared->statusBarColor ? *shared->statusBarColor : "#FFFFFF", "#111111",
                                    "Notifications"};
    // Must come after the defaults are filled in, so that the link's parameters win over them.
    applyTitleBarParams(config, params);
    return config;
}

double notificationScreenHeaderHeight() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    // The && binds tighter than the ?:, so a missing configuration and an unset flag both give 50.
    return config && config->enableFullScreen.value_or(false) ? 70 : 50;
}

ui::Node NotificationScreenHeader::body(ui::Context&) const {
    const auto color = colorFromHexString(args.titleTextColor, 1.0);
    const auto chevron = core::TarnwickIcons::imageForIconIdentifier("fas fa-chevron-left", 30, color);
    // Without an icon image the back action stays, on an empty 30 x 30 area.
    ui::Node icon = chevron ? ui::RenderedImage(*chevron).foregroundColor(color) : ui::ColorView(ui::colors::clear);
    // Without a handler an empty function is passed, so the tap target always has something to
    // call.
    auto back = std::move(icon)
                    .frame({.width = 30, .height = 30})
                    .padding(ui::Edge::leading, 10)
                    .onTap(args.onIconClick ? args.onIconClick : [] {})
                    .accessibility({.label = "Back"})
                    .accessibilityId(kHeaderBackButtonId);
    // The spacers share the free width on both sides of the title. Its trailing padding of 35
    // offsets most of the 40 points taken by the icon (30) and its leading padding (10), which
    // keeps the title near the middle.
    auto row = ui::HStack(back, ui::Spacer(),
                          ui::Node(CustomTextView({.textColor = args.titleTextColor,
                                                   .text = args.title,
                                                   .fontWeight = 500,
                                                   .fontSize = 17,
                                                   .textColorOpacity = 1.0,
                                                   .multilineTextAlignment = ui::TextAlignment::center}))
                              .padding(ui::Edge::trailing, 35)
                              .accessibilityId(kHeaderTitleId),
                          ui::Spacer())
                   .frame({.height = 38});
    if (args.topInsets > 0) row = std::move(row).padding(ui::Edge::top);
    return ui::ZStack(ui::ColorView(colorFromHexString(args.bgColor, 1.0)),
                      ui::VStack({.spacing = 0}, ui::Spacer(), std::move(row), ui::Spacer(), CustomDivider()))
        .frame({.height = notificationScreenHeaderHeight()});
}

}  // namespace twk::app
