#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

// The tab-bar variant for a page: the first entry of `stickyFooter.data` whose
// `regEx` occurs in `url`, while `stickyFooter.enable` is true. None for an
// absent URL, no configuration, a disabled or absent tab bar, or no match.
// Reads the configuration afresh on every call; the patterns are compiled once
// per configuration.
std::optional<core::StickyFooterData> getBottomNavData(const std::optional<std::string>& url);

// The four colours of one render of the bar.
struct BottomNavBarColors {
    ui::Color activeIconColor;
    ui::Color inActiveIconColor;
    ui::Color activeTextColor;
    ui::Color inActiveTextColor;
    friend bool operator==(const BottomNavBarColors&, const BottomNavBarColors&) = default;
};

// Base colours "#000000" where absent. Each pair: with its active colour
// present (an empty text counts as present) the active colour and the base;
// otherwise the base and the base with its opacity set (not multiplied) to 0.5.
BottomNavBarColors getBottomNavBarColors(const core::StickyFooterData& data);

inline constexpr double kBottomNavRowHeight = 50;
inline constexpr double kBottomNavMaxRowWidth = 500;
inline constexpr double kBottomNavIconSide = 25;
inline constexpr double kBottomNavTabSpacing = 4;
inline constexpr double kBottomNavDefaultIconFontSize = 25;
inline constexpr double kBottomNavDefaultFontSize = 15;

// 50 when `bottomSafeArea` is true; 50 plus the inset when it is false or absent.
double bottomNavBarHeight(std::optional<bool> bottomSafeArea, double bottomInset);
// The room left under the 50-point row in a bar of `barHeight`: the toolkit's
// standard padding where the bar is that much higher (a bottom inset added),
// less down to none where it is not, so the padded row never pushes the icons
// over the bar's top edge.
double bottomNavRowBottomPadding(double barHeight);
// The row's width: the screen width up to 500.
double bottomNavRowWidth(double screenWidth);
// One tab's width for `tabCount` tabs (at least 1): a fractional share of the
// screen width up to 500; above it 500 / n in whole points.
double bottomNavTabWidth(double screenWidth, std::size_t tabCount);

// The bottom tab bar: a band of the entry's background colour holding one tab
// (icon over optional caption) per entry of `tabs`; the tabs whose link equals
// the current URL (areUrlsEqual) are drawn active. A tap reports the tab.
struct BottomNavigationBar : ui::View {
    struct Args {
        std::optional<bool> bottomSafeArea = true;
        std::optional<core::StickyFooterData> data{};
        double screenWidth = 0;
        ui::Binding<std::optional<std::string>> currentUrl{};
        std::function<void(const core::StickyFooterButton&)> onItemClick{};
    };
    explicit BottomNavigationBar(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// Accessibility ids: the bar, and each tab ("bottomNavTab-<index>").
inline constexpr const char* kBottomNavigationBarId = "bottomNavigationBar";
std::string bottomNavTabId(std::size_t index);

}  // namespace twk::app
