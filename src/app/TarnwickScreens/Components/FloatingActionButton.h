#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

inline constexpr double kFabSize = 65;
inline constexpr double kFabMargin = 15;
inline constexpr double kFabSquareCornerRadius = 10;

// The button's opacity from its colour text: for a text of exactly nine
// characters (grapheme clusters) whose second and third are hexadecimal
// digits, that pair / 255; 1 otherwise.
double fabOpacity(const std::optional<std::string>& bgColor);

// The name a screen reader speaks for the button: what its link does (a link
// of the app's own scheme by its word, such as "Downloads"); for a web page,
// the caption of the configuration's tab or menu item that opens the same
// page, else the page in words ("Open hours" for ".../hours.html" on the
// site's host, "Open hours on example.com" elsewhere); else the link itself;
// empty without a link, as a tap then does nothing. Never its image's file
// name.
std::string fabAccessibilityLabel(const std::optional<std::string>& url);

// The floating action button: the entry's image on its colour, clipped to a
// circle or a square with rounded corners, at the bottom left, right or
// centre. A tap reports the entry's `url` as configured.
struct FloatingActionButton : ui::View {
    FloatingActionButton(core::FABDataItem fabData, std::function<void(const std::optional<std::string>&)> onClick)
        : fabData(std::move(fabData)), onClick(std::move(onClick)) {}
    ui::Node body(ui::Context& context) const override;

    // The entry for a page: the first present entry of
    // `floatingActionButtonData` whose `regex` occurs in `url`. None for an
    // absent URL, no configuration, an absent or empty list, or no match.
    static std::optional<core::FABDataItem> getFABDataItem(const std::optional<std::string>& url);

    core::FABDataItem fabData;
    double fabSize = kFabSize;
    std::function<void(const std::optional<std::string>&)> onClick;
};

inline constexpr const char* kFabId = "floatingActionButton";

}  // namespace twk::app
