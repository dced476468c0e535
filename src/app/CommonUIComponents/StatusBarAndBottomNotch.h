#pragma once

#include <string>

#include "ui/Ui.h"

namespace twk::app {

// The configured safe-area colour, read now; "" when no configuration is
// loaded or it names none (the band is then black).
std::string defaultBottomNotchColor();

// The bottom safe-area inset of the application's first window; 0 without a
// window.
double firstWindowBottomInset();

// Paints the two system-area bands of a screen, laid over its content: a band
// of the status-bar colour behind the status bar and a band of the bottom
// colour behind the home-indicator area, each only where its flag allows.
//
// Top band: when `showStatusBar` is true and either the view's own top inset
// is above 0 or the first window has a top inset; as high as the view's own
// top inset (so 0 high when only the window has one). Bottom band: when
// `showBottomNotchBar` is true and the first window has a bottom inset; as
// high as that inset. Colours are six-digit colour texts at alpha 1.0.
struct StatusBarAndBottomNotch : ui::View {
    struct Args {
        bool showStatusBar = false;
        bool showBottomNotchBar = false;
        // The owning screen's state: a change repaints the top band at once.
        ui::Binding<std::string> statusBarColor{};
        // Defaults to the configuration's safe-area colour when the view is made.
        std::string bottomNotchColor = defaultBottomNotchColor();
    };
    explicit StatusBarAndBottomNotch(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// Whether the top band shows, for the view's own top inset. The first window
// is probed only when the flag is on and the own inset is 0.
bool showsStatusBarBand(bool showStatusBar, double ownTopInset);
// Whether the bottom band shows. The first window is probed only when the flag is on.
bool showsBottomNotchBand(bool showBottomNotchBar);

// Accessibility ids of the two bands.
inline constexpr const char* kStatusBarBandId = "statusBarBand";
inline constexpr const char* kBottomNotchBandId = "bottomNotchBand";

}  // namespace twk::app
