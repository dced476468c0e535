#pragma once

#include <string>
#include <vector>

#include "ui/Ui.h"

namespace twk::app {

// What the onboarding and offline screens share around their content: a
// background of `bgColor` under every safe area, the content layers, the two
// bands in `bgColor`; then the default bottom padding when the bottom band is
// wanted (in `bgColor` too), the safe area ignored on `ignoredEdges`, the status bar hidden as
// asked and the navigation bar hidden.
struct StartupScreenLayers {
    ui::ZStackArgs stack{};
    bool isStatusBarHidden = false;
    bool showBottomNotchBar = false;
    platform::EdgeSet ignoredEdges{};
};
ui::Node startupScreenLayers(const StartupScreenLayers& look, const ui::State<std::string>& bgColor,
                             std::vector<ui::Node> content);

}  // namespace twk::app
