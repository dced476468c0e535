/*
 * Builds the look and drag settings of a bottom sheet from defaults plus whatever the caller
 * overrides, and places them in a view's environment, where the sheet reads them when it is built.
 */
#include "CommonUIComponents/BottomSheet/BottomSheetConfiguration.h"

#include <utility>

namespace twk::app {

ui::Node BottomSheetConfiguration::defaultBackground() {
    return ui::RoundedRectangle(32, ui::CornerStyle::continuous).fill(ui::colors::white);
}

ui::Node BottomSheetConfiguration::defaultDim() { return ui::ColorView(ui::withOpacity(ui::colors::black, 0.3)); }

ui::Node BottomSheetConfiguration::defaultIndicator() {
    // The frame comes before the padding, so the handle stays 4 high and takes up 32 points in all
    // (12 + 4 + 16).
    return ui::RoundedRectangle(2, ui::CornerStyle::continuous)
        .fill(ui::colors::systemGray)
        .frame({.width = 64, .height = 4})
        .padding(ui::Edge::top, 12)
        .padding(ui::Edge::bottom, 16);
}

BottomSheetConfiguration::BottomSheetConfiguration()
    : background(defaultBackground()), dim(defaultDim()), indicator(defaultIndicator()) {}

// Delegating first fills every field with its default, so each line below only replaces what was
// given; an empty builder leaves the default view in place.
BottomSheetConfiguration::BottomSheetConfiguration(Args args) : BottomSheetConfiguration() {
    if (args.dismissRatio) dismissRatio = *args.dismissRatio;
    if (args.maxOverDrag) maxOverDrag = *args.maxOverDrag;
    if (args.background) background = args.background();
    if (args.dim) dim = args.dim();
    if (args.indicator) indicator = args.indicator();
}

const BottomSheetConfiguration& BottomSheetConfiguration::defaultConfiguration() {
    static const BottomSheetConfiguration configuration;
    return configuration;
}

ui::Node bottomSheetConfiguration(ui::Node view, BottomSheetConfiguration configuration) {
    // Wrapped in an optional because the key's value type is one: its empty state means that no
    // enclosing view set a configuration.
    return std::move(view).environment(bottomSheetConfigurationKey,
                                       std::optional<BottomSheetConfiguration>(std::move(configuration)));
}

}  // namespace twk::app
