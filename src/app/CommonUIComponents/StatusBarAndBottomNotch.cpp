/*
 * Lays coloured bands over the top and bottom system areas of a screen. The body measures its own
 * geometry, asks two predicates which bands to show, and stacks them around a spacer. The top
 * band's height comes from the view's own inset, while the bottom one's comes from the
 * application's first window.
 */
#include "CommonUIComponents/StatusBarAndBottomNotch.h"

#include "Utils/Colors.h"
#include "Utils/SafeAreaEdges.h"
#include "core/TarnwickConfig.h"
#include "platform/Services.h"

namespace twk::app {

// A missing configuration and a missing colour both end as an empty text.
std::string defaultBottomNotchColor() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    return config ? config->safeAreaColor.value_or("") : "";
}

double firstWindowBottomInset() {
    const auto list = platform::services().windows->windows();
    return list.empty() ? 0 : list.front().safeAreaInsets.bottom;
}

// With the flag on, an own inset of 47 answers at once; 0 leaves the answer to
// isStatusBarSupported().
bool showsStatusBarBand(bool showStatusBar, double ownTopInset) {
    if (!showStatusBar) return false;
    if (ownTopInset > 0) return true;
    return isStatusBarSupported();
}

bool showsBottomNotchBand(bool showBottomNotchBar) { return showBottomNotchBar && isBottomNotchSupported(); }

ui::Node StatusBarAndBottomNotch::body(ui::Context&) const {
    // `args` is copied into the builder, which therefore does not depend on this view object still
    // existing when it runs.
    return ui::GeometryReader([args = args](const ui::Geometry& geometry) {
        const double topInset = geometry.safeAreaInsets.top;
        const bool top = showsStatusBarBand(args.showStatusBar, topInset);
        const bool bottom = showsBottomNotchBand(args.showBottomNotchBar);
        // A hidden band leaves an empty view in its place, and the spacer still pushes the other
        // band to its edge.
        return ui::VStack(top ? ui::ColorView(colorFromHexString(args.statusBarColor.get(), 1.0))
                                    .frame({.height = topInset})
                                    .ignoresSafeArea({ui::Edge::top})
                                    .accessibilityId(kStatusBarBandId)
                              : ui::Empty(),
                          ui::Spacer(),
                          bottom ? ui::ColorView(colorFromHexString(args.bottomNotchColor, 1.0))
                                       .frame({.height = firstWindowBottomInset()})
                                       .ignoresSafeArea({ui::Edge::bottom})
                                       .accessibilityId(kBottomNotchBandId)
                                 : ui::Empty());
    });
}

}  // namespace twk::app
