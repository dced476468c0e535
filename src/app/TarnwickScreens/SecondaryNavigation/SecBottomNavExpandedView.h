#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

inline constexpr double kMenuGridColumnMinimum = 10;
inline constexpr double kMenuGridColumnSpacing = 10;
inline constexpr double kMenuGridPadding = 10;
inline constexpr double kMenuGridLandscapeBottomPadding = 90;
inline constexpr double kMenuCellHeight = 50;
inline constexpr double kMenuCellCornerRadius = 7;
inline constexpr double kMenuCellPictureSide = 30;
inline constexpr double kMenuCellSpacerMax = 4;
inline constexpr double kMenuCellInitialFontSize = 17;

// The grid's column count for `itemCount` entries (absent ones included):
// 0 for none; otherwise of the orientation's larger and smaller counts (4 and
// 3 when height <= width, else 3 and 2) the one that divides the count, the
// larger first, else the one that leaves more in the last row (a tie goes to
// the larger). Never 0 for a non-empty menu.
std::size_t menuColumnCount(std::size_t itemCount, double screenHeight, double screenWidth);
// That many flexible columns (minimum 10, spacing 10).
std::vector<ui::GridItem> menuColumns(std::size_t itemCount, double screenHeight, double screenWidth);

// The sheet's colours, all opaque. Where the menu names no panel colour the
// sheet takes the bar's (a black panel with black labels could not be read):
// the panel is `bgColor`, "#2A2E37" when absent; the cells are 333333 grey for
// a `bgColor` of exactly "#000000", else the panel's colour darkened by 4; the
// labels are `textColor`. Labels the menu does not colour sit on the cells
// and must read there: "#DCDDDF" on the bar's panel, black on one the menu
// names, each where it reads on the cells, else black or "#DCDDDF", whichever
// reads better (so a dark `bgColor` gets light labels), else white where it
// reads better still (readableMenuLabelColor). A colour the menu
// names is used as it is, black included.
ui::Color menuSheetColor(const core::SecondaryFooterMenu& data);
struct MenuCellColors {
    ui::Color background;
    ui::Color text;
};
MenuCellColors menuCellColors(const core::SecondaryFooterMenu& data);

// The expanded menu sheet's content: every present item of the menu as a cell
// in a scrolling grid. The column count is taken when the view comes on
// screen and kept while it stays. A tap reports the item; the sheet stays.
struct SecBottomNavExpandedView : ui::View {
    struct Args {
        double screenHeight = 0;
        double screenWidth = 0;
        core::SecondaryFooterMenu data{};
        std::function<void(const core::SecondaryFooterMenuItem&)> onItemClick{};
        std::vector<ui::GridItem> columns{};
    };
    explicit SecBottomNavExpandedView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// One item of the sheet: a rounded tile 50 high with the item's picture (the
// image resource named by getFileName of `fileName`) or a disc with the
// label's first character, then the label.
struct SecondaryNavExpandedCell : ui::View {
    SecondaryNavExpandedCell(core::SecondaryFooterMenuItem item, ui::Color bgColor, ui::Color textColor)
        : item(std::move(item)), bgColor(bgColor), textColor(textColor) {}
    ui::Node body(ui::Context& context) const override;
    core::SecondaryFooterMenuItem item;
    ui::Color bgColor;
    ui::Color textColor;
};

// The first character (grapheme cluster) of the label, "" when absent or empty.
std::string menuInitial(const std::optional<std::string>& label);

inline constexpr const char* kMenuSheetScrollId = "menuSheetScroll";
inline constexpr const char* kMenuSheetGridId = "menuSheetGrid";
inline constexpr const char* kMenuCellPictureId = "menuCellPicture";
inline constexpr const char* kMenuCellInitialId = "menuCellInitial";
// Each cell: "menuCell-<position in the menu>".
std::string menuCellId(std::size_t position);

}  // namespace twk::app
