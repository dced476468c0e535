#include "TarnwickScreens/Components/FloatingActionButton.h"

#include "AppServices.h"
#include "TwkSchemeHandler.h"
#include "Utils/Colors.h"
#include "Utils/PageChromeHelpers.h"
#include "Utils/PageRules.h"
#include "platform/ImageResources.h"
#include "platform/values/Characters.h"

namespace twk::app {

namespace {

int hexDigit(std::string_view c) {
    if (c.size() != 1) return -1;
    const char d = c.front();
    if (d >= '0' && d <= '9') return d - '0';
    if (d >= 'a' && d <= 'f') return d - 'a' + 10;
    if (d >= 'A' && d <= 'F') return d - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<core::FABDataItem> FloatingActionButton::getFABDataItem(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    const auto& config = core::TarnwickConfig::sharedConfig;
    if (!config || !config->floatingActionButtonData || config->floatingActionButtonData->empty()) return std::nullopt;
    const auto& entries = *config->floatingActionButtonData;
    auto& patterns = appServices().pageChromePatterns->floatingActionButton;
    const auto found = patterns.find(
        entries.size(),
        [&](std::size_t i) -> const std::string* {
            return entries[i] && entries[i]->regex ? &*entries[i]->regex : nullptr;
        },
        *url, PagePatterns::Winner::first);
    if (!found) return std::nullopt;
    return *entries[*found];
}

double fabOpacity(const std::optional<std::string>& bgColor) {
    if (!bgColor) return 1;
    const auto characters = platform::characters(*bgColor);
    if (characters.size() != 9) return 1;
    const int high = hexDigit(characters[1]);
    const int low = hexDigit(characters[2]);
    if (high < 0 || low < 0) return 1;
    return (high * 16 + low) / 255.0;
}

std::string fabAccessibilityLabel(const std::optional<std::string>& url) {
    if (!url) return "";
    return twkLinkTitle(*url).value_or(*url);
}

ui::Node FloatingActionButton::body(ui::Context&) const {
    const std::string name = platform::lastNonEmptyPathPiece(fabData.fileName.value_or(""));
    if (name.empty()) return ui::Empty();
    const bool found = hasImageResource(name);
    const auto position = fabData.position;
    const bool leadingSpacer = position == core::FABPosition::center || position == core::FABPosition::right;
    const bool trailingSpacer = position == core::FABPosition::center || position == core::FABPosition::left;
    const double radius = fabData.shape == core::FABShape::circular ? fabSize / 2 : kFabSquareCornerRadius;

    auto image = ui::NamedImage(name).resizable().aspectRatio(ui::ContentMode::fit);
    if (fabData.bgColor)
        image = std::move(image).background(
            ui::withOpacity(colorFromHexString(*fabData.bgColor, 1.0), fabOpacity(fabData.bgColor)));
    auto button = std::move(image)
                      .frame({.width = fabSize, .height = fabSize})
                      .clipShape({ui::ShapeKind::roundedRectangle, radius, ui::CornerStyle::continuous})
                      .padding(ui::horizontalEdges, kFabMargin)
                      .padding(ui::Edge::bottom, kFabMargin)
                      .accessibility({.label = fabAccessibilityLabel(fabData.url)})
                      .accessibilityId(kFabId)
                      .onTap([onClick = onClick, url = fabData.url] {
                          if (onClick) onClick(url);
                      });
    return ui::VStack(ui::Spacer(),
                      ui::HStack(leadingSpacer ? ui::Spacer() : ui::Empty(), found ? std::move(button) : ui::Empty(),
                                 trailingSpacer ? ui::Spacer() : ui::Empty()));
}

}  // namespace twk::app
