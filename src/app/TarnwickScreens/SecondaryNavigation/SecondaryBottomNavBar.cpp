/*
 * Picks the secondary menu that belongs to a page and draws it as a rounded bar at the bottom.
 * `getSecondaryBottomNavData` finds the menu by matching the page URL against the menus' patterns.
 * The bar's body then takes its colours from `secondaryBarColors` and its labels from
 * `truncatedLabel`, and adds a round expand button when the menu has more items than the bar
 * shows. The body keeps no state: it reads the current URL to embolden the matching item, and taps
 * leave through the two callbacks in `args`.
 */
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AppServices.h"
#include "Utils/Colors.h"
#include "Utils/PageChromeHelpers.h"
#include "Utils/PageRules.h"
#include "Utils/UrlComparison.h"
#include "platform/Services.h"
#include "platform/WindowEnvironment.h"
#include "platform/values/Characters.h"
#include "platform/values/Color.h"

namespace twk::app {

std::optional<core::SecondaryFooterMenu> getSecondaryBottomNavData(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    const auto& config = core::TarnwickConfig::sharedConfig;
    if (!config || !config->secondaryFooter || !config->secondaryFooter->menus) return std::nullopt;
    const auto& menus = *config->secondaryFooter->menus;
    if (menus.empty()) return std::nullopt;
    auto& patterns = appServices().pageChromePatterns->secondaryFooter;
    // A menu that is absent or has no pattern is passed as null rather than left out, so the index
    // found is a position in `menus`. The dereference below relies on that index belonging to an
    // entry that had a pattern. Where several menus match, the first one is asked for.
    const auto found = patterns.find(
        menus.size(),
        [&](std::size_t i) -> const std::string* { return menus[i] && menus[i]->regex ? &*menus[i]->regex : nullptr; },
        *url, PagePatterns::Winner::first);
    if (!found) return std::nullopt;
    return *menus[*found];
}

// Candidates are tried in order: the preferred colour if it reaches the minimum contrast, then the
// better of black and the default grey, then white if that one falls short and white does better.
// If none reaches the minimum, the result is whichever of black, grey and white contrasts most
// with `behind`.
ui::Color readableMenuLabelColor(ui::Color preferred, ui::Color behind) {
    if (platform::contrastRatio(preferred, behind) >= kMenuLabelMinimumContrast) return preferred;
    const ui::Color grey = colorFromHexString(kMenuDefaultTextColor);
    // The comparison is strict, so equal contrast goes to the grey.
    const ui::Color better = platform::contrastRatio(ui::colors::black, behind) > platform::contrastRatio(grey, behind)
                                 ? ui::colors::black
                                 : grey;
    // On a mid-tone (a strong red, a mid grey) neither reads, and white,
    // lighter than DCDDDF, may.
    if (platform::contrastRatio(better, behind) >= kMenuLabelMinimumContrast ||
        platform::contrastRatio(better, behind) >= platform::contrastRatio(ui::colors::white, behind))
        return better;
    return ui::colors::white;
}

SecondaryBarColors secondaryBarColors(const core::SecondaryFooterMenu& data) {
    const auto bar = colorFromHexString(data.bgColor.value_or(kMenuDefaultBgColor));
    const auto grey = colorFromHexString(kMenuDefaultTextColor);
    const auto label = data.textColor ? colorFromHexString(*data.textColor) : readableMenuLabelColor(grey, bar);
    // The separators and the expand disc stand out from the bar lighter; a
    // colour already as bright as it gets (white, yellow, green) cannot be
    // lightened, and they would vanish into the bar: darker there.
    const auto base = colorFromHexString(data.bgColor.value_or(""));
    // One full channel is enough: "#FF0000" counts as brightest and gets a darker accent, while
    // "#CC0000", whose red is 0.8, gets a lighter one.
    const bool brightest = std::max({base.red, base.green, base.blue}) >= 1;
    const auto accent = brightest ? darker(base, 20) : lighter(base, 20);
    // The chevron is drawn on the disc, not on the bar: a colour the menu
    // names is kept, else it is picked to read there.
    const auto chevron = data.textColor ? label : readableMenuLabelColor(grey, accent);
    return {bar, label, accent, chevron};
}

std::string truncatedLabel(std::size_t itemsCount, const std::optional<core::SecondaryFooterMenuItem>& item,
                           bool isPortrait) {
    if (!item || !item->label) return "";
    const std::string& label = *item->label;
    // The body passes the size of the whole menu here, not the number of items shown, so hidden
    // items count towards the limit of two.
    if (!isPortrait || itemsCount <= 2) return label;
    const auto characters = platform::characters(label);
    // A label exactly at the limit stays whole. The limit covers the characters kept and not the
    // dots, so a cut label ends up three longer than it.
    if (characters.size() <= kMenuLabelMaxCharacters) return label;
    std::string cut;
    // Whole characters are joined, since a cut by bytes could split an accented letter or an
    // emoji.
    for (std::size_t i = 0; i < kMenuLabelMaxCharacters; ++i) cut += characters[i];
    return cut + "...";
}

double secondaryBarBottomPadding(std::optional<std::int64_t> bottomMargin, double scale) {
    // The scale is a divisor, so zero, negative, infinite and NaN values are replaced by 1.
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    // The margin is divided by the screen scale before the fixed base is added: a margin of 30 at
    // scale 3 adds 10.
    const double padding = static_cast<double>(bottomMargin.value_or(0)) / scale + kSecondaryBarBaseBottomPadding;
    // A large negative margin would make a negative padding: nothing below the bar then.
    return finiteLength(padding);
}

std::vector<Segment> chevronPath(double minX, double minY, double maxX, double maxY) {
    // Both strokes start at the apex. In a box of 30 by 30 it lies at (15, 8) and the strokes end
    // at (6, 22) and (24, 22); since y grows downwards, the chevron points up.
    const ui::Point apex{(minX + maxX) / 2, minY + 8};
    return {{apex, {minX + 6, maxY - 8}}, {apex, {maxX - 6, maxY - 8}}};
}

ui::Node strokedSegment(const Segment& segment, double boxWidth, double boxHeight, ui::Color color, double lineWidth) {
    // The line is drawn as a thin rectangle as wide as the segment is long, turned to the
    // segment's angle and then moved to its midpoint. In a box of 30 by 30, the segment from (15,
    // 8) to (6, 22) is about 16.6 long at about 123 degrees. Its midpoint is (10.5, 15).
    const double dx = segment.to.x - segment.from.x;
    const double dy = segment.to.y - segment.from.y;
    const double length = std::hypot(dx, dy);
    const double degrees = std::atan2(dy, dx) * 180 / std::numbers::pi;
    const double midX = (segment.from.x + segment.to.x) / 2;
    const double midY = (segment.from.y + segment.to.y) / 2;
    // The offset is measured from the centre of the box, hence the half sizes subtracted: the
    // midpoint (10.5, 15) in a box of 30 by 30 becomes (-4.5, 0). The caller must therefore centre
    // the rectangle in a box of the given size.
    return ui::Rectangle()
        .fill(color)
        .frame({.width = length, .height = lineWidth})
        .rotation(degrees)
        .offset(midX - boxWidth / 2, midY - boxHeight / 2);
}

std::string secondaryItemId(std::size_t position) { return "secondaryItem-" + std::to_string(position); }

ui::Node SeparatorView::body(ui::Context&) const {
    // The first frame sizes the line itself and the second gives it a slot of the same height as
    // the labels and the expand button. The row aligns its children at the bottom, so equal slots
    // keep them level.
    return ui::Rectangle()
        .fill(ui::withOpacity(color, 1))
        .frame({.width = kSeparatorWidth, .height = kSeparatorHeight})
        .frame({.height = kSecondaryBarSlotHeight})
        .accessibilityId(kSeparatorId);
}

ui::Node ExpandButton::body(ui::Context&) const {
    const double side = kExpandButtonDiameter;
    std::vector<ui::Node> layers;
    layers.push_back(ui::Circle().fill(bgColor).frame({.width = side, .height = side}));
    // The path is computed in the disc's own square, from (0, 0) to (`side`, `side`), and the same
    // side goes to `strokedSegment` so that its offsets fit. The strokes are added after the
    // circle so that they lie on top of it.
    for (const auto& segment : chevronPath(0, 0, side, side))
        layers.push_back(strokedSegment(segment, side, side, chevronColor, kChevronLineWidth));
    return ui::ZStack({}, std::move(layers))
        .frame({.width = side, .height = side})
        .frame({.width = side, .height = kSecondaryBarSlotHeight});
}

ui::Node SecondaryBottomNavBar::body(ui::Context&) const {
    const auto& data = args.data;
    const auto colors = secondaryBarColors(data);
    const std::size_t n = data.items ? data.items->size() : 0;
    const std::size_t shown = std::min(n, kSecondaryBarShownItems);
    // Orientation is judged from the width alone here, whereas the expanded sheet compares width
    // with height.
    const bool isPortrait = args.screenWidth < kPortraitWidthLimit;
    const auto currentUrl = args.currentUrl.get();

    std::vector<ui::Node> row;
    for (std::size_t i = 0; i < shown; ++i) {
        // Safe to dereference because `shown` is 0 when the menu has no item list.
        const auto& item = (*data.items)[i];
        if (item && item->label) {
            const bool current = areUrlsEqual(currentUrl, item->url.value_or(""));
            // A screen reader hears the whole label where the bar cuts it; an
            // empty one draws nothing and is no control to land on.
            const auto heard = item->label->empty() ? ui::Accessibility{.role = ui::AccessibilityRole::none}
                                                    : ui::Accessibility{.label = *item->label};
            row.push_back(ui::Text(truncatedLabel(n, item, isPortrait))
                              .font({.size = kSecondaryBarLabelFontSize,
                                     .weight = current ? ui::FontWeight::bold : ui::FontWeight::regular})
                              .foregroundColor(colors.label)
                              .frame({.height = kSecondaryBarSlotHeight})
                              .accessibilityId(secondaryItemId(i))
                              .accessibility(heard)
                              .onTap([onItemClick = args.onItemClick, item = *item] {
                                  if (onItemClick) onItemClick(item);
                              }));
        } else {
            // An absent item or one without a label still takes its place in the row, and the
            // separator after it is still drawn.
            row.push_back(ui::Empty());
        }
        // This puts separators between the shown items only. The one after the last item is added
        // below, and only if the expand button follows it.
        row.push_back(i + 1 < shown ? ui::Node(SeparatorView(colors.accent)) : ui::Empty());
    }
    const bool expandable = n > kSecondaryBarShownItems;
    row.push_back(expandable ? ui::Node(SeparatorView(colors.accent)) : ui::Empty());
    // A chevron says nothing to a screen reader: the button is named for
    // what it opens.
    row.push_back(expandable ? ui::Node(ExpandButton(colors.accent, colors.chevron))
                                   .accessibility({.label = kExpandButtonName})
                                   .accessibilityId(kExpandButtonId)
                                   .onTap([onExpand = args.onExpandIconClick] {
                                       if (onExpand) onExpand();
                                   })
                             : ui::Empty());

    const double scale = platform::services().windows->screenScale();
    // The order of the modifiers matters: the background and the clip come after the inner
    // padding, so the coloured pill includes it, while the outer and bottom paddings come after
    // the clip and stay uncoloured around the pill.
    return ui::HStack({.alignment = ui::VerticalAlignment::bottom}, std::move(row))
        .frame({.height = kSecondaryBarRowHeight})
        .padding(ui::horizontalEdges, kSecondaryBarInnerPadding)
        .background(colors.bar)
        .clipShape({ui::ShapeKind::roundedRectangle, kSecondaryBarCornerRadius})
        .accessibilityId(kSecondaryBarPillId)
        .frame({.height = kSecondaryBarFrameHeight})
        .padding(ui::horizontalEdges, kSecondaryBarOuterPadding)
        .padding(ui::Edge::bottom, secondaryBarBottomPadding(data.bottomMargin, scale));
}

}  // namespace twk::app
