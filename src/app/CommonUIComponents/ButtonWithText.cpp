/*
 * Builds a button from plain settings: colour texts, a radius percentage and the screen width. Two
 * small functions work out the width limit and the radius, and the body applies them around a text
 * label.
 */
#include "CommonUIComponents/ButtonWithText.h"

#include "CommonUIComponents/CustomTextView.h"
#include "Utils/Colors.h"

namespace twk::app {

double buttonMaxWidth(double screenWidth) { return screenWidth < 500 ? ui::infinity : 400; }

// 50 percent gives 50 * 45 * 0.01 = 22.5, a full pill at full height. The percentage is not
// clamped.
double buttonCornerRadius(std::int64_t roundedCornerPercent) {
    return static_cast<double>(roundedCornerPercent) * kButtonHeight * 0.01;
}

ui::Node ButtonWithText::body(ui::Context&) const {
    const double radius = buttonCornerRadius(args.roundedCornerPercent);
    const platform::Color fill = colorFromHexString(args.btnBGColor, 1.0);
    const platform::Color border = args.borderColor.empty() ? fill : colorFromHexString(args.borderColor, 1.0);
    auto label = ui::Node(CustomTextView({.textColor = args.textColor,
                                          .text = args.text,
                                          .fontWeight = 400,
                                          .fontSize = 18,
                                          .textColorOpacity = 1.0,
                                          .multilineTextAlignment = ui::TextAlignment::center}))
                     .padding();
    // The frame comes before the fill so that the fill covers it, and the outline comes after the
    // clipping so that it is not clipped too.
    return ui::Button(args.action, std::move(label))
        .frame({.maxWidth = buttonMaxWidth(args.screenWidth), .maxHeight = kButtonHeight})
        .background(fill)
        .cornerRadius(radius)
        .overlay(ui::RoundedRectangle(radius, ui::CornerStyle::circular)
                     .stroke(border, static_cast<double>(args.borderWidth)));
}

}  // namespace twk::app
