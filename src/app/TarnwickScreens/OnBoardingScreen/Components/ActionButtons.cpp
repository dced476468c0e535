/*
 * Lays out the configured onboarding buttons: a row of action buttons sharing the width, and a
 * skip button at the trailing end. Both views turn their records into pill-button arguments
 * through buttonArgs, which supplies the defaults, and wrap the host's callback so that an unset
 * one is ignored.
 */
#include "TarnwickScreens/OnBoardingScreen/Components/ActionButtons.h"

namespace twk::app {

ButtonWithText::Args buttonArgs(const core::ButtonData& data, double screenWidth, std::function<void()> action) {
    return {.text = data.text.value_or(""),
            .textColor = data.textColor.value_or(""),
            .roundedCornerPercent = data.roundedCornerPercent.value_or(10),
            .btnBGColor = data.btnBgColor.value_or(""),
            .borderColor = data.borderColor.value_or(""),
            .borderWidth = data.borderWidth.value_or(0),
            .screenWidth = screenWidth,
            .action = std::move(action)};
}

ui::Node ActionButtons::body(ui::Context&) const {
    std::vector<ui::Node> buttons;
    const auto count = args.actionButtons.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& entry = args.actionButtons[i];
        // Three buttons on a 390-point screen are offered 130 each; the spacing and outer padding
        // are not subtracted. An empty list never enters the loop, so there is no division by
        // zero.
        const double share = args.screenWidth / static_cast<double>(count);
        // The url is copied into the handler because entry is only a reference into this view's
        // arguments. All buttons share one accessibility id, so the index serves to tell them
        // apart.
        buttons.push_back(ui::Node(ButtonWithText(buttonArgs(entry, share,
                                                             [onClick = args.onClick, url = entry.url] {
                                                                 if (onClick) onClick(url);
                                                             })))
                              .accessibilityId(kActionButtonId)
                              .id(static_cast<long long>(i)));
    }
    return ui::HStack({.alignment = ui::VerticalAlignment::center, .spacing = 5}, std::move(buttons)).padding();
}

ui::Node SkipButton::body(ui::Context&) const {
    // The spacer takes the free width and pushes the button to the trailing end.
    return ui::HStack({.alignment = ui::VerticalAlignment::top}, ui::Spacer(),
                      ui::Node(ButtonWithText(buttonArgs(args.skipButton, kSkipButtonWidth,
                                                         [onClick = args.onClick] {
                                                             if (onClick) onClick();
                                                         })))
                          .frame({.width = kSkipButtonWidth})
                          .padding()
                          .accessibilityId(kSkipButtonId));
}

}  // namespace twk::app
