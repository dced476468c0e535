/*
 * Turns optional text settings into a styled text, filling in each absent setting where it is
 * used.
 */
#include "CommonUIComponents/CustomTextView.h"

#include "Utils/Colors.h"
#include "Utils/FontWeight.h"

namespace twk::app {

// The opacity scales the parsed colour's alpha instead of replacing it: 0.5 halves it, and an
// absent opacity leaves it unchanged.
platform::Color customTextColor(const std::optional<std::string>& textColor, std::optional<double> opacity) {
    platform::Color color = colorFromHexString(textColor.value_or("#FFFFFF"), 1.0);
    color.alpha *= opacity.value_or(1.0);
    return color;
}

ui::Node CustomTextView::body(ui::Context&) const {
    return ui::Text(args.text)
        .multilineTextAlignment(args.multilineTextAlignment)
        .font({.size = static_cast<double>(args.fontSize.value_or(15)),
               .weight = app::fontWeight(args.fontWeight.value_or(500))})
        .foregroundColor(customTextColor(args.textColor, args.textColorOpacity));
}

}  // namespace twk::app
