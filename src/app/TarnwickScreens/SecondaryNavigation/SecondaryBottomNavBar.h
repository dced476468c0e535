#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

// The secondary menu for a page: the first present entry of
// `secondaryFooter.menus` whose `regex` occurs in `url`. None for an absent
// URL, no configuration, an absent or empty menu list, or no match. Reads the
// configuration afresh on every call; the patterns are compiled once per
// configuration.
std::optional<core::SecondaryFooterMenu> getSecondaryBottomNavData(const std::optional<std::string>& url);

inline constexpr double kSecondaryBarRowHeight = 38;
inline constexpr double kSecondaryBarFrameHeight = 40;
inline constexpr double kSecondaryBarCornerRadius = 20;
inline constexpr double kSecondaryBarInnerPadding = 10;
inline constexpr double kSecondaryBarOuterPadding = 3;
inline constexpr double kSecondaryBarBaseBottomPadding = 20;
inline constexpr double kSecondaryBarSlotHeight = 30;
inline constexpr double kSecondaryBarLabelFontSize = 16;
inline constexpr double kSeparatorWidth = 1.5;
inline constexpr double kSeparatorHeight = 15;
inline constexpr double kExpandButtonDiameter = 20;
inline constexpr double kChevronLineWidth = 1.4;
inline constexpr std::size_t kSecondaryBarShownItems = 3;
inline constexpr std::size_t kMenuLabelMaxCharacters = 11;
inline constexpr double kPortraitWidthLimit = 500;

// The colours of a menu that names none: its bar (and the expanded sheet's
// panel) and its labels, in the bar and in the sheet, where they read.
inline constexpr const char* kMenuDefaultBgColor = "#2A2E37";
inline constexpr const char* kMenuDefaultTextColor = "#DCDDDF";

// The contrast at which a label reads on what is behind it.
inline constexpr double kMenuLabelMinimumContrast = 4.5;

// The colour of labels the menu does not colour, drawn on `behind` (opaque):
// `preferred` where it reads there, else black or kMenuDefaultTextColor,
// whichever reads better, and where neither reads, white if it reads better
// still (on a mid-tone: a strong red, a mid grey). A colour the menu names is
// never passed here: it is drawn as it is.
ui::Color readableMenuLabelColor(ui::Color preferred, ui::Color behind);

// The four derived colours, always opaque: the bar ("#2A2E37" when absent);
// the labels (`textColor`; when absent readableMenuLabelColor of "#DCDDDF" on
// the bar); the accent of separators and the expand disc (the bar colour
// text, or "" when absent, lightened by 20, or darkened by 20 where it is
// already as bright as a colour gets, which lightening would not change); and
// the chevron drawn on that disc (`textColor`; when absent
// readableMenuLabelColor of "#DCDDDF" on the accent).
struct SecondaryBarColors {
    ui::Color bar;
    ui::Color label;
    ui::Color accent;
    ui::Color chevron;
};
SecondaryBarColors secondaryBarColors(const core::SecondaryFooterMenu& data);

// The label to draw: the item's label ("" when absent), cut to its first 11
// characters (grapheme clusters) and "..." when it is longer, the screen is
// portrait and the menu has more than 2 entries.
std::string truncatedLabel(std::size_t itemsCount, const std::optional<core::SecondaryFooterMenuItem>& item,
                           bool isPortrait);

// Room below the bar: bottomMargin (device pixels, 0 when absent) / scale + 20;
// a scale that is not a positive finite number counts as 1.
double secondaryBarBottomPadding(std::optional<std::int64_t> bottomMargin, double scale);

// The chevron drawn in a rectangle: two open strokes from the apex
// (midX, minY + 8) to the feet (minX + 6, maxY - 8) and (maxX - 6, maxY - 8).
struct Segment {
    ui::Point from;
    ui::Point to;
    friend bool operator==(const Segment&, const Segment&) = default;
};
std::vector<Segment> chevronPath(double minX, double minY, double maxX, double maxY);

// A straight stroke from `segment.from` to `segment.to` in a box of
// `boxWidth` x `boxHeight` (top-left origin), as a rotated bar.
ui::Node strokedSegment(const Segment& segment, double boxWidth, double boxHeight, ui::Color color, double lineWidth);

// The secondary menu bar: a pill of the menu's first three labels with
// separators and, when the menu has more than three entries, an expand button.
struct SecondaryBottomNavBar : ui::View {
    struct Args {
        core::SecondaryFooterMenu data{};
        ui::Binding<std::optional<std::string>> currentUrl{};
        double screenWidth = 0;
        std::function<void(const core::SecondaryFooterMenuItem&)> onItemClick{};
        std::function<void()> onExpandIconClick{};
    };
    explicit SecondaryBottomNavBar(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

struct SeparatorView : ui::View {
    explicit SeparatorView(ui::Color color) : color(color) {}
    ui::Node body(ui::Context& context) const override;
    ui::Color color;
};

struct ExpandButton : ui::View {
    ExpandButton(ui::Color bgColor, ui::Color chevronColor) : bgColor(bgColor), chevronColor(chevronColor) {}
    ui::Node body(ui::Context& context) const override;
    ui::Color bgColor;
    ui::Color chevronColor;
};

// The pill; its outer frame and paddings are modifiers of the same node.
inline constexpr const char* kSecondaryBarPillId = "secondaryBottomNavBarPill";
inline constexpr const char* kExpandButtonId = "secondaryExpandButton";
// What a screen reader hears of the expand button.
inline constexpr const char* kExpandButtonName = "Show all menu items";
inline constexpr const char* kSeparatorId = "secondarySeparator";
// Each drawn label: "secondaryItem-<position>".
std::string secondaryItemId(std::size_t position);

}  // namespace twk::app
