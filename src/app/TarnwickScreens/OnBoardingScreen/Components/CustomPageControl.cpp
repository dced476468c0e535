/*
 * Lays out a row of tappable dots, one for each page, and derives each dot's colour and spoken
 * name from its position. The shown page lives in a binding supplied by the caller: the body reads
 * it to mark the current dot, and a tap writes that dot's index back, so the control keeps no page
 * state of its own.
 */
#include "TarnwickScreens/OnBoardingScreen/Components/CustomPageControl.h"

#include "Utils/Colors.h"

namespace twk::app {

std::string pageDotColor(const core::PageIndicator& indicator, int index, int currentPage) {
    return index == currentPage ? indicator.activeColor.value_or("#494949")
                                : indicator.inactiveColor.value_or("#AAAAAA");
}

std::string pageDotName(int index, int totalPages) {
    return "Page " + std::to_string(index + 1) + " of " + std::to_string(totalPages);
}

ui::Node CustomPageControl::body(ui::Context&) const {
    // Read once, so that colour and selected state agree for the whole row.
    const int current = args.currentPage.get();
    std::vector<ui::Node> dots;
    for (int i = 0; i < args.totalPages; ++i) {
        // The tap handler copies the binding and `i`, because it runs after the loop variable is
        // gone.
        dots.push_back(ui::Rectangle()
                           .fill(colorFromHexString(pageDotColor(args.pageIndicator, i, current)))
                           .frame({.width = kPageDotSize, .height = kPageDotSize})
                           .clipShape({.kind = ui::ShapeKind::circle})
                           .onTap([page = args.currentPage, i] {
                               ui::withAnimation(ui::Animation::easeInOut(), [&] { page.set(i); });
                           })
                           // Read as the page it shows and whether it is the one shown.
                           .accessibility({.role = ui::AccessibilityRole::tab,
                                           .label = pageDotName(i, args.totalPages),
                                           .selected = i == current})
                           .accessibilityId(kPageDotId)
                           .id(static_cast<long long>(i)));
    }
    return ui::HStack({.alignment = ui::VerticalAlignment::center}, std::move(dots)).accessibilityId(kPageDotsId);
}

}  // namespace twk::app
