/*
 * Builds the expanded menu as a scrolling grid of tiles. The body works out the cell colours once
 * for the whole menu and passes them to each `SecondaryNavExpandedCell`. The column count depends
 * on the number of items and the orientation; it is computed when the view appears and put into
 * state, and until then the body falls back to a single column. A tap hands a copy of the cell's
 * item to the owner's callback.
 */
#include "TarnwickScreens/SecondaryNavigation/SecBottomNavExpandedView.h"

#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "Utils/Colors.h"
#include "Utils/PageChromeHelpers.h"
#include "platform/values/Characters.h"

namespace twk::app {

std::size_t menuColumnCount(std::size_t itemCount, double screenHeight, double screenWidth) {
    const bool landscape = screenHeight <= screenWidth;
    const std::size_t larger = landscape ? 4 : 3;
    const std::size_t smaller = landscape ? 3 : 2;
    // Must come before the divisions: 0 % `larger` is 0 and would return the larger count for an
    // empty menu.
    if (itemCount == 0) return 0;
    if (itemCount % larger == 0) return larger;
    if (itemCount % smaller == 0) return smaller;
    // In landscape, 5 items leave 1 over in rows of 4 but 2 in rows of 3, so the answer is 3; 7
    // items leave 3 and 1, so it is 4. In portrait a count that reaches this line is odd and
    // leaves 1 in rows of 2 and at least 1 in rows of 3, so the answer is 3.
    return itemCount % larger >= itemCount % smaller ? larger : smaller;
}

std::vector<ui::GridItem> menuColumns(std::size_t itemCount, double screenHeight, double screenWidth) {
    ui::GridItem column;
    column.sizing = ui::GridItem::Sizing::flexible;
    column.minimum = kMenuGridColumnMinimum;
    column.maximum = ui::infinity;
    column.spacing = kMenuGridColumnSpacing;
    return std::vector<ui::GridItem>(menuColumnCount(itemCount, screenHeight, screenWidth), column);
}

ui::Color menuSheetColor(const core::SecondaryFooterMenu& data) {
    return colorFromHexString(data.bgColor.value_or(kMenuDefaultBgColor), 1.0);
}

MenuCellColors menuCellColors(const core::SecondaryFooterMenu& data) {
    // Black cannot be made darker, so its cells are lightened to stand out from the panel. The
    // test compares the text exactly: another spelling of black takes the darkening branch.
    const auto background = data.bgColor && *data.bgColor == "#000000" ? lighter(colorFromHexString("#000000", 1.0), 20)
                                                                       : darker(menuSheetColor(data), 4);
    if (data.textColor) return {background, colorFromHexString(*data.textColor, 1.0)};
    // The bar's label colour goes with the bar's panel colour; on a panel the
    // menu names, labels start black. Either gives way where it does not read
    // on the cells.
    const char* preferred = data.bgColor ? "#000000" : kMenuDefaultTextColor;
    return {background, readableMenuLabelColor(colorFromHexString(preferred, 1.0), background)};
}

std::string menuInitial(const std::optional<std::string>& label) {
    if (!label || label->empty()) return "";
    // Split into characters rather than bytes, because a letter such as "É" takes several bytes in
    // UTF-8 and its first byte alone is not valid text.
    const auto characters = platform::characters(*label);
    return characters.empty() ? std::string() : std::string(characters.front());
}

std::string menuCellId(std::size_t position) { return "menuCell-" + std::to_string(position); }

ui::Node SecondaryNavExpandedCell::body(ui::Context&) const {
    const auto name = getFileName(item.fileName);
    // A file name with no matching image resource falls back to the disc, just like a missing
    // name. `name` is tested first because the second half dereferences it.
    const bool picture = name && hasImageResource(*name);
    // The picture and the disc have the same side, so labels line up whichever a cell shows. The
    // disc swaps the cell's two colours, with the initial in the background colour on a disc of
    // the text colour, so the contrast between label and cell holds for the initial too.
    auto leading =
        picture
            ? ui::NamedImage(*name)
                  .resizable()
                  .frame({.width = kMenuCellPictureSide, .height = kMenuCellPictureSide})
                  .clipShape({ui::ShapeKind::circle})
                  .accessibilityId(kMenuCellPictureId)
            : ui::ZStack(
                  ui::Circle().fill(textColor).frame({.width = kMenuCellPictureSide, .height = kMenuCellPictureSide}),
                  ui::Text(menuInitial(item.label))
                      .font({.size = kMenuCellInitialFontSize, .weight = ui::FontWeight::semibold})
                      .foregroundColor(bgColor))
                  .accessibilityId(kMenuCellInitialId);
    // The last spacer takes up the remaining width and keeps picture and label at the leading
    // side. The unbounded maximum width lets the tile fill its grid column.
    return ui::ZStack(ui::ColorView(bgColor),
                      ui::HStack(ui::Spacer().frame({.maxWidth = kMenuCellSpacerMax}), std::move(leading),
                                 ui::Spacer().frame({.maxWidth = kMenuCellSpacerMax}),
                                 ui::Text(item.label.value_or("")).foregroundColor(textColor), ui::Spacer(0))
                          .frame({.height = kMenuCellHeight}))
        .frame({.minWidth = 0, .maxWidth = ui::infinity, .maxHeight = kMenuCellHeight})
        .clipShape({ui::ShapeKind::roundedRectangle, kMenuCellCornerRadius, ui::CornerStyle::continuous});
}

ui::Node SecBottomNavExpandedView::body(ui::Context& cx) const {
    auto height = cx.state("screenHeight", finiteLength(args.screenHeight));
    auto width = cx.state("screenWidth", finiteLength(args.screenWidth));
    auto columns = cx.state("columns", args.columns);
    const double h = height.get();
    const double w = width.get();
    const std::size_t n = args.data.items ? args.data.items->size() : 0;

    std::vector<ui::Node> cells;
    if (args.data.items) {
        const auto colors = menuCellColors(args.data);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& item = (*args.data.items)[i];
            // Absent items draw nothing, but the index still advances, so ids keep the position in
            // the menu: with the second of three items absent, the cells are "menuCell-0" and
            // "menuCell-2".
            if (!item) continue;
            // Read by its label alone: the initial drawn in place of a
            // picture is not a word.
            const bool labelled = item->label && !item->label->empty();
            cells.push_back(ui::Node(SecondaryNavExpandedCell(*item, colors.background, colors.text))
                                .id(static_cast<long long>(i))
                                .accessibilityId(menuCellId(i))
                                .accessibility({.label = labelled ? item->label : std::nullopt})
                                .onTap([onItemClick = args.onItemClick, item = *item] {
                                    if (onItemClick) onItemClick(item);
                                }));
        }
    }
    // A grid of no columns has nowhere to put a cell: until the count is taken
    // (and for an empty menu) the grid has one column.
    auto gridColumns = columns.get();
    if (gridColumns.empty()) {
        gridColumns = menuColumns(1, h, w);
        // `menuColumns` returns 3 or 4 columns even for one item, as 1 is left over either way and
        // the tie goes to the larger count. It is called for the column settings, and the list is
        // then cut to one.
        gridColumns.resize(1);
    }

    // A portrait screen of 800 by 400 gives a height between 320 and 400, so the sheet covers at
    // most half of it. A landscape one 400 high and 800 wide gives 160 to 400, with the larger
    // padding under the last row. A square screen gets the full height limit but no bottom
    // padding.
    return ui::ScrollView({.axis = ui::Axis::vertical, .showsIndicators = true},
                          ui::LazyVGrid({.items = gridColumns, .alignment = ui::Alignment::center}, std::move(cells))
                              .accessibilityId(kMenuSheetGridId)
                              .padding(ui::horizontalEdges, kMenuGridPadding)
                              .padding(ui::Edge::top, kMenuGridPadding)
                              .padding(ui::Edge::bottom, w > h ? kMenuGridLandscapeBottomPadding : 0))
        .frame({.maxWidth = w, .minHeight = h * 0.4, .maxHeight = h > w ? h * 0.5 : h})
        .accessibilityId(kMenuSheetScrollId)
        .onAppear([columns, n, h, w] { columns.set(menuColumns(n, h, w)); });
}

}  // namespace twk::app
