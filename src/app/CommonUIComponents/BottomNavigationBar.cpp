/*
 * Turns the tab-bar part of the configuration into a drawn bar. A page URL is matched against the
 * entries' patterns to pick one entry, which the caller hands back in the view's arguments. The
 * view's body derives colours, height and widths from that entry through small functions that keep
 * no state, then lays out one tab per button. Whether a tab is active is worked out again on every
 * build from the bound current URL. A tap leaves through the caller's callback, and nothing here
 * navigates.
 */
#include "CommonUIComponents/BottomNavigationBar.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "AppServices.h"
#include "Utils/Colors.h"
#include "Utils/PageChromeHelpers.h"
#include "Utils/PageRules.h"
#include "Utils/UrlComparison.h"
#include "core/TarnwickIcons.h"
#include "platform/ImageResources.h"

namespace twk::app {

std::optional<core::StickyFooterData> getBottomNavData(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    const auto& config = core::TarnwickConfig::sharedConfig;
    // Each test guards the dereference after it, so their order matters; `data` is read below only
    // once it is known to be there.
    if (!config || !config->stickyFooter || !config->stickyFooter->enable || !config->stickyFooter->data)
        return std::nullopt;
    const auto& entries = *config->stickyFooter->data;
    auto& patterns = appServices().pageChromePatterns->stickyFooter;
    // The search works by index: it gets the entry count and a way to reach each entry's `regEx`,
    // and answers with a position in the same `entries`. The entry is returned as a copy, so the
    // caller's value doesn't hang on the configuration object.
    const auto found = patterns.find(
        entries.size(), [&](std::size_t i) { return &entries[i].regEx; }, *url, PagePatterns::Winner::first);
    if (!found) return std::nullopt;
    return entries[*found];
}

namespace {

// The active and inactive colour of one pair: with an active colour given (an
// empty text counts), that colour and the base; else the base and the base at
// opacity 0.5 (replaced, not multiplied).
std::pair<ui::Color, ui::Color> activeAndInactive(const std::optional<std::string>& base,
                                                  const std::optional<std::string>& active) {
    // With base "#00FF00" and active "#FF0000" the pair is red and green; with the base alone it
    // is green and green at half opacity. With neither it is black and black at half opacity.
    const auto color = colorToUIColor(base.value_or("#000000"));
    if (active) return {colorToUIColor(*active), color};
    return {color, ui::withOpacity(color, 0.5)};
}

}  // namespace

BottomNavBarColors getBottomNavBarColors(const core::StickyFooterData& data) {
    // Icon and text pairs are settled independently: an entry with only `activeIconColor`
    // highlights its icons with that colour while its captions still fall back to the half-opacity
    // rule.
    const auto [activeIcon, inactiveIcon] = activeAndInactive(data.iconColor, data.activeIconColor);
    const auto [activeText, inactiveText] = activeAndInactive(data.textColor, data.activeTextColor);
    // Filled by position, so this order must match the field order of `BottomNavBarColors`; all
    // four have the same type and a swap would compile.
    return {activeIcon, inactiveIcon, activeText, inactiveText};
}

double bottomNavBarHeight(std::optional<bool> bottomSafeArea, double bottomInset) {
    // With an inset of 34 the bar is 50 high when `bottomSafeArea` is true and 84 when it is false
    // or absent.
    return bottomSafeArea.value_or(false) ? kBottomNavRowHeight : kBottomNavRowHeight + finiteLength(bottomInset);
}

double bottomNavRowWidth(double screenWidth) {
    const double width = finiteLength(screenWidth);
    return width <= kBottomNavMaxRowWidth ? width : kBottomNavMaxRowWidth;
}

double bottomNavTabWidth(double screenWidth, std::size_t tabCount) {
    // An entry without tabs counts as one, which keeps the divisions below away from zero.
    const double n = static_cast<double>(tabCount == 0 ? 1 : tabCount);
    const double width = finiteLength(screenWidth);
    if (width <= kBottomNavMaxRowWidth) return width / n;
    // Rounded down so the tabs together never exceed the row: on an 800-point screen three tabs
    // get 166 each, 498 in all. On a 390-point screen four tabs take the branch above and get 97.5
    // each.
    return std::floor(kBottomNavMaxRowWidth / n);
}

double bottomNavRowBottomPadding(double barHeight) {
    // A bar of height 50 gives 0, and one of 84 gives 34 or the standard padding, whichever is
    // smaller. The lower bound keeps a bar under 50 from producing a negative padding.
    return std::clamp(finiteLength(barHeight) - kBottomNavRowHeight, 0.0, ui::headlessDefaultPadding);
}

std::string bottomNavTabId(std::size_t index) { return "bottomNavTab-" + std::to_string(index); }

namespace {

// The tab's icon: an image resource for a path, else the icon framework's
// drawing of the identifier; Empty when there is none.
ui::Node tabIcon(const core::StickyFooterButton& tab, double iconFontSize, const ui::Color& color) {
    // A slash anywhere marks the icon as a path, and only its last non-empty piece is looked up:
    // "img/home" asks for the image "home". A path that yields no name, or a name without an
    // image, gives Empty, which the caller turns into a blank placeholder.
    if (tab.icon.find('/') != std::string::npos) {
        const std::string name = platform::lastNonEmptyPathPiece(tab.icon);
        if (name.empty() || !hasImageResource(name)) return ui::Empty();
        return ui::NamedImage(name).resizable();
    }
    auto image = core::TarnwickIcons::imageForIconIdentifier(tab.icon, iconFontSize, color);
    if (!image) return ui::Empty();
    return ui::RenderedImage(std::move(*image)).resizable();
}

}  // namespace

ui::Node BottomNavigationBar::body(ui::Context&) const {
    if (!args.data) return ui::Empty();
    const auto& data = *args.data;
    const auto colors = getBottomNavBarColors(data);
    const double height = bottomNavBarHeight(args.bottomSafeArea, keyWindowBottomInset());
    const auto currentUrl = args.currentUrl.get();
    const double tabWidth = bottomNavTabWidth(args.screenWidth, data.tabs.size());
    const double iconFontSize =
        data.iconFontSize ? static_cast<double>(*data.iconFontSize) : kBottomNavDefaultIconFontSize;
    const double fontSize = data.fontSize ? static_cast<double>(*data.fontSize) : kBottomNavDefaultFontSize;

    // The list runs over positions instead of the buttons themselves because each tab's
    // accessibility id needs its index. The two lambdas below capture locals by reference, so they
    // are usable only while this function runs.
    std::vector<std::size_t> positions(data.tabs.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    auto tabs = ui::ForEach(
        positions, [&](std::size_t i) { return data.tabs[i].icon; },
        [&](std::size_t i) {
            const auto& tab = data.tabs[i];
            // Decided per tab, so two tabs with equal links are both drawn active.
            const bool active = areUrlsEqual(currentUrl, tab.link);
            const auto iconColor = active ? colors.activeIconColor : colors.inActiveIconColor;
            auto icon = tabIcon(tab, iconFontSize, iconColor);
            // Taken before the placeholder is put in. The later test of `icon.kind()` then sees
            // the placeholder as a real node and gives it the 25-point frame, while a tab whose
            // icon text is empty gets no icon area at all.
            const bool hasIcon = icon.kind() != ui::NodeKind::empty;
            // A named icon that cannot be drawn (an unknown name, a missing
            // image) keeps its place: the tab is laid out, clicked and
            // reached by Tab as with its icon. The configuration check names it.
            if (!hasIcon && !tab.icon.empty()) icon = ui::ColorView(ui::colors::clear).contentShape({});
            return ui::VStack({.spacing = kBottomNavTabSpacing},
                              icon.kind() != ui::NodeKind::empty
                                  ? std::move(icon)
                                        .frame({.width = kBottomNavIconSide, .height = kBottomNavIconSide})
                                        .foregroundColor(iconColor)
                                  : ui::Empty(),
                              tab.label
                                  ? ui::Text(*tab.label)
                                        .font({.size = fontSize,
                                               .weight = active ? ui::FontWeight::bold : ui::FontWeight::regular})
                                        .foregroundColor(active ? colors.activeTextColor : colors.inActiveTextColor)
                                  : ui::Empty())
                .frame({.width = finiteLength(tabWidth)})
                .accessibilityId(bottomNavTabId(i))
                .accessibility({.role = ui::AccessibilityRole::tab, .selected = active})
                .onTap([onItemClick = args.onItemClick, tab] {
                    // The tap comes after this build is over, so the handler owns copies of the
                    // callback and the tab; an absent callback makes the tap do nothing.
                    if (onItemClick) onItemClick(tab);
                });
        });

    // The row gets its 50-point frame before the padding, so the padding adds to the row instead
    // of shrinking it, and the two together fit in `height`.
    return ui::ZStack(ui::ColorView(colorToUIColor(data.bgColor.value_or("#FFFFFF"))),
                      ui::HStack({.alignment = ui::VerticalAlignment::bottom, .spacing = 0}, std::move(tabs))
                          .frame({.width = bottomNavRowWidth(args.screenWidth), .height = kBottomNavRowHeight})
                          .padding(ui::Edge::bottom, bottomNavRowBottomPadding(height)))
        .frame({.height = height})
        .accessibilityId(kBottomNavigationBarId);
}

}  // namespace twk::app
