#pragma once

#include <functional>
#include <optional>

#include "ui/Ui.h"

namespace twk::app {

// The look and drag rules of a bottom sheet. The three views are finished
// nodes, built once when the configuration is made and owned by value (copies
// share nothing).
struct BottomSheetConfiguration {
    // A downward drag must travel more than this fraction of the sheet's
    // visible height for its release to dismiss the sheet.
    double dismissRatio = 0.3;
    // How far, in points, the sheet follows an upward drag past its rest.
    double maxOverDrag = 30;
    ui::Node background;  // behind the sheet's content
    ui::Node dim;         // the full-screen layer behind the sheet
    ui::Node indicator;   // the grab handle on the sheet's top edge

    // Every argument is optional; absent ones keep the default. Values are
    // stored unchecked. Each builder given runs exactly once, here, in the
    // order background, dim, indicator.
    struct Args {
        std::optional<double> dismissRatio{};
        std::optional<double> maxOverDrag{};
        std::function<ui::Node()> background{};
        std::function<ui::Node()> dim{};
        std::function<ui::Node()> indicator{};
    };
    explicit BottomSheetConfiguration(Args args);

    // The shared configuration of every default, built once on first use
    // (safe against concurrent first reads) and never changed.
    static const BottomSheetConfiguration& defaultConfiguration();

    // The default views.
    static ui::Node defaultBackground();  // white rounded rectangle, radius 32, continuous corners
    static ui::Node defaultDim();         // black at opacity 0.3
    static ui::Node defaultIndicator();   // system grey 64 x 4, radius 2, 12 above and 16 below

private:
    BottomSheetConfiguration();
};

// The environment value `bottomSheetConfiguration`: none unless an enclosing
// view sets one.
inline const ui::EnvironmentKey<std::optional<BottomSheetConfiguration>> bottomSheetConfigurationKey{
    "bottomSheetConfiguration"};

// `view` with `configuration` in the environment of its whole subtree (a
// nearer setting overrides it for its own subtree).
ui::Node bottomSheetConfiguration(ui::Node view, BottomSheetConfiguration configuration);

}  // namespace twk::app
