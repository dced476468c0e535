#pragma once

#include <string>

#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

// The page dots: one 9-point circle per page, the current page's in the active
// colour ("#494949" when absent), the others in the inactive colour
// ("#AAAAAA"). A tap on a dot makes its page current with the default
// ease-in-out animation. A count of 0 or below draws no dots.
struct CustomPageControl : ui::View {
    struct Args {
        int totalPages = 0;
        core::PageIndicator pageIndicator{};
        ui::Binding<int> currentPage{};
    };
    explicit CustomPageControl(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// What a screen reader speaks for dot `index` (from 0): "Page 1 of 2". The dot
// of the current page is read as selected.
std::string pageDotName(int index, int totalPages);

// The colour text of dot `index` while `currentPage` is current.
std::string pageDotColor(const core::PageIndicator& indicator, int index, int currentPage);

inline constexpr double kPageDotSize = 9;
inline constexpr const char* kPageDotId = "pageDot";
inline constexpr const char* kPageDotsId = "pageDots";

}  // namespace twk::app
