#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "CommonUIComponents/BottomSheet/BottomSheetConfiguration.h"
#include "ui/Ui.h"

namespace twk::app {

// A view that can animate itself away and then call a completion.
class DismissableView : public ui::View {
public:
    // An empty completion counts as one that does nothing.
    virtual void dismiss(std::function<void()> completion = {}) const = 0;
};

// The full-screen view of one bottom sheet: a dimming layer over everything
// behind it and, standing on the bottom edge, a panel of the configured grab
// indicator, the caller's content and a 100-point spacer kept below the
// bottom edge, on the configured background.
//
// The panel springs up on appearance (one main-queue turn later), follows
// vertical drags of 10 points or more (down without limit, up by at most
// `maxOverDrag`) and leaves on a tap on the dimming layer, on the release of a
// downward drag longer than `dismissRatio` of its visible height, or on
// `dismiss`. 0.15 s after it starts to leave it reports: the completion of
// the request, then `onDismiss`. It reports once per departure: a request
// while it is already leaving (or has left) is ignored, completion included.
// Taking it off the screen is its host's work.
//
// Configuration: the environment's `bottomSheetConfiguration` when set, else
// the one given here, else the default.
class BottomSheetView : public DismissableView {
public:
    struct Args {
        std::optional<BottomSheetConfiguration> configuration{};
        std::function<void()> onDismiss{};
        std::function<ui::Node()> content{};  // called once, here
    };
    explicit BottomSheetView(Args args);

    ui::Node body(ui::Context& context) const override;
    // Works once the view has been built into a tree; before that it does nothing.
    void dismiss(std::function<void()> completion = {}) const override;

    std::function<void()> onDismiss;

private:
    struct Live;
    std::optional<BottomSheetConfiguration> explicitConfiguration_;
    ui::Node content_;
    ui::Animation springAnimation_;
    // Reaches the state of the tree this value was last built into (copies
    // of the value share it), as a state property reaches its storage.
    std::shared_ptr<Live> live_;
};

// Height of the clear spacer at the foot of the panel, kept below the bottom edge.
inline constexpr double kBottomPaddingHeight = 100;
// Time from the start of a departure to its report.
inline constexpr double kBottomSheetDismissDelay = 0.15;
// The one animation of every movement of the sheet.
ui::Animation bottomSheetSpring();

// Accessibility ids of the sheet's parts.
inline constexpr const char* kBottomSheetDimId = "bottomSheetDim";
inline constexpr const char* kBottomSheetPanelId = "bottomSheetPanel";
inline constexpr const char* kBottomSheetContentId = "bottomSheetContent";

// The effective configuration: the environment's, else the explicit one, else the default.
const BottomSheetConfiguration& resolveBottomSheetConfiguration(
    const std::optional<BottomSheetConfiguration>& environment,
    const std::optional<BottomSheetConfiguration>& explicitConfiguration);

// The panel's vertical offset, positive downwards: 0 shown or `contentHeight`
// hidden, plus the spacer, plus the drag translation held to at most
// `maxOverDrag` upwards.
double bottomSheetOffset(bool show, double contentHeight, double translation, double maxOverDrag);
// The release translation a drag must exceed to dismiss: the ratio of the
// panel's visible height (measured height less the spacer).
double bottomSheetDismissThreshold(double contentHeight, double dismissRatio);
// Whether a release at `translationHeight` dismisses: strictly past the threshold.
bool shouldDismissOnDragEnd(double translationHeight, double contentHeight, double dismissRatio);

// `view` reporting its measured size to `onChange` whenever it changes.
ui::Node readSize(ui::Node view, std::function<void(ui::Size)> onChange);

// A Boolean binding over an optional: true while it holds a value; writing
// false empties it, writing true changes nothing.
template <class T>
ui::Binding<bool> isPresent(ui::Binding<std::optional<T>> binding) {
    return ui::Binding<bool>([binding] { return binding.get().has_value(); },
                             [binding](bool present) {
                                 if (!present) binding.set(std::nullopt);
                             });
}

}  // namespace twk::app
