/*
 * Builds the common frame of a start-up screen by stacking a plain colour, the caller's content
 * and the two bands, back to front. Background, bands and padding all take their colour from the
 * one `bgColor` state, so they stay in step.
 */
#include "TarnwickScreens/StartupScreenLayers.h"

#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "Utils/Colors.h"

namespace twk::app {

ui::Node startupScreenLayers(const StartupScreenLayers& look, const ui::State<std::string>& bgColor,
                             std::vector<ui::Node> content) {
    std::vector<ui::Node> layers;
    layers.push_back(ui::ColorView(colorFromHexString(bgColor.get())).ignoresSafeArea(ui::allEdges));
    // The content keeps its order, so a later node lies above an earlier one and the bands lie
    // above them all.
    for (auto& layer : content) layers.push_back(std::move(layer));
    layers.push_back(StatusBarAndBottomNotch({.showStatusBar = !look.isStatusBarHidden,
                                              .showBottomNotchBar = look.showBottomNotchBar,
                                              .statusBarColor = bgColor.binding(),
                                              .bottomNotchColor = bgColor.get()}));
    ui::Node screen = ui::ZStack(look.stack, std::move(layers));
    // The colour fills the whole screen, the padding above the bottom band
    // included (the window's own colour would show there otherwise).
    if (look.showBottomNotchBar)
        screen = std::move(screen)
                     .padding(ui::Edge::bottom)
                     .background(ui::ColorView(colorFromHexString(bgColor.get())).ignoresSafeArea(ui::allEdges));
    // Applied last, so that these settings cover the padded and coloured screen as a whole.
    return std::move(screen)
        .ignoresSafeArea(look.ignoredEdges)
        .statusBarHidden(look.isStatusBarHidden)
        .navigationBarHidden();
}

}  // namespace twk::app
