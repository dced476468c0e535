/*
 * Runs one bottom sheet from its entrance to its departure. The body keeps four state values
 * (shown, leaving, drag translation and measured panel height) and computes the panel's offset
 * from them, so entrance, drag and exit are all changes of that one offset. Tap, drag release,
 * exit command and `dismiss` all end in `startDismissal`, which lets only the first through.
 * `dismiss` is called from outside the tree and reaches the state through `live_`, which the body
 * fills on each build.
 */
#include "CommonUIComponents/BottomSheet/BottomSheetView.h"

#include <algorithm>
#include <utility>

#include "platform/Services.h"

namespace twk::app {

namespace {

// The state a departure touches.
struct SheetState {
    // Handles to the tree's state: the copies held by closures and by `live_` act on the same
    // values. `leaving` is set once and never cleared here, which is what limits a sheet to one
    // departure.
    ui::State<bool> show;
    ui::State<bool> leaving;
};

void startDismissal(const SheetState& state, std::function<void()> completion, std::function<void()> onDismiss) {
    if (state.leaving.get()) return;
    // Set before the animation and the timer start, so a second tap within the 0.15 s finds it
    // true and can't queue a second report.
    state.leaving.set(true);
    ui::withAnimation(bottomSheetSpring(), [&] { state.show.set(false); });
    // The report follows a fixed delay, not the end of the animation. Both callbacks are owned by
    // the queued task, so it doesn't need the view value to be still there.
    platform::mainQueue().asyncAfter(kBottomSheetDismissDelay,
                                     [completion = std::move(completion), onDismiss = std::move(onDismiss)] {
                                         if (completion) completion();
                                         if (onDismiss) onDismiss();
                                     });
}

}  // namespace

struct BottomSheetView::Live {
    std::optional<SheetState> state;
};

ui::Animation bottomSheetSpring() { return ui::Animation::interactiveSpring(0.35, 0.78, 0); }

// Returns a reference to the winning argument's value, not a copy, so that argument must outlive
// the use of the result. Only the shared default lives for the whole run.
const BottomSheetConfiguration& resolveBottomSheetConfiguration(
    const std::optional<BottomSheetConfiguration>& environment,
    const std::optional<BottomSheetConfiguration>& explicitConfiguration) {
    if (environment) return *environment;
    if (explicitConfiguration) return *explicitConfiguration;
    return BottomSheetConfiguration::defaultConfiguration();
}

double bottomSheetOffset(bool show, double contentHeight, double translation, double maxOverDrag) {
    // For a measured height of 400 the offset is 500 hidden and 100 shown. At rest, a drag 80 up
    // with `maxOverDrag` 30 gives 70, and a drag 80 down gives 180.
    return (show ? 0 : contentHeight) + kBottomPaddingHeight + std::max(translation, -maxOverDrag);
}

double bottomSheetDismissThreshold(double contentHeight, double dismissRatio) {
    // A measured height of 400 includes the 100-point spacer, so 300 are visible and a ratio of
    // 0.3 asks for more than 90 points: a release at 60 springs back, one at 91 dismisses.
    return (contentHeight - kBottomPaddingHeight) * dismissRatio;
}

bool shouldDismissOnDragEnd(double translationHeight, double contentHeight, double dismissRatio) {
    return translationHeight > bottomSheetDismissThreshold(contentHeight, dismissRatio);
}

ui::Node readSize(ui::Node view, std::function<void(ui::Size)> onChange) {
    return std::move(view).onSizeChange(std::move(onChange));
}

BottomSheetView::BottomSheetView(Args args)
    : onDismiss(std::move(args.onDismiss)),
      explicitConfiguration_(std::move(args.configuration)),
      content_(args.content ? args.content() : ui::Empty()),
      springAnimation_(bottomSheetSpring()),
      live_(std::make_shared<Live>()) {}

void BottomSheetView::dismiss(std::function<void()> completion) const {
    // Before the first build there is no state to act on, and the completion is dropped without
    // being called.
    if (live_->state) startDismissal(*live_->state, std::move(completion), onDismiss);
}

ui::Node BottomSheetView::body(ui::Context& context) const {
    const SheetState state{context.state("show", false), context.state("leaving", false)};
    auto translation = context.state("translation", 0.0);
    auto contentHeight = context.state("contentHeight", 0.0);
    // Renewed on every build, so `dismiss` acts on the tree this value was last built into.
    live_->state = state;

    const BottomSheetConfiguration& configuration =
        resolveBottomSheetConfiguration(context.environment(bottomSheetConfigurationKey), explicitConfiguration_);
    const double dismissRatio = configuration.dismissRatio;
    const double offset =
        bottomSheetOffset(state.show.get(), contentHeight.get(), translation.get(), configuration.maxOverDrag);
    const ui::Animation spring = springAnimation_;

    // This and the closures below capture state handles and a copy of `onDismiss` instead of
    // `this`, so they stay valid when the view value is gone.
    auto dismissOnTap = [state, onDismiss = onDismiss] { startDismissal(state, {}, onDismiss); };
    auto dragEnded = [state, translation, contentHeight, dismissRatio, onDismiss = onDismiss](const ui::DragValue& v) {
        // The height is read at release time, so the threshold follows content that changed size
        // during the drag.
        if (shouldDismissOnDragEnd(v.translation.height, contentHeight.get(), dismissRatio))
            startDismissal(state, {}, onDismiss);
        // Reset whether or not the sheet leaves: a short drag returns to rest, and a departing
        // panel heads for the plain hidden offset without the drag added on top.
        translation.set(0.0);
    };
    // Shown one main-queue turn after appearing, so that the panel is first
    // laid out at its hidden offset and springs up from there. A sheet asked
    // to leave before that stays down.
    auto appear = [state, spring] {
        platform::mainQueue().async([state, spring] {
            if (state.leaving.get()) return;
            ui::withAnimation(spring, [&] { state.show.set(true); });
        });
    };

    return ui::GeometryReader([state, translation, contentHeight, offset, spring, dismissOnTap, dragEnded, appear,
                               dim = configuration.dim, indicator = configuration.indicator,
                               background = configuration.background, content = content_](const ui::Geometry& g) {
        // The layer stays in the tree while the sheet is hidden and only its opacity changes, so
        // it fades together with the panel's movement.
        auto dimLayer = ui::Node(dim)
                            .onTap(dismissOnTap)
                            .accessibility({.role = ui::AccessibilityRole::none})  // the exit command is its control
                            .opacity(state.show.get() ? 1 : 0)
                            .ignoresSafeArea(ui::allEdges)
                            .accessibilityId(kBottomSheetDimId);
        // The content takes the full width but keeps its own height. The spacer comes last in the
        // stack and so counts in the measured height, which is why the threshold subtracts it.
        auto panel = ui::VStack({.alignment = ui::HorizontalAlignment::center, .spacing = 0}, indicator,
                                ui::Node(content)
                                    .frame({.maxWidth = ui::infinity})
                                    .fixedSize(false, true)
                                    .onTap([] {})  // taps on the content never reach the dimming layer
                                    .accessibility({.role = ui::AccessibilityRole::none})
                                    .accessibilityId(kBottomSheetContentId),
                                ui::Rectangle()
                                    .fill(ui::colors::clear)
                                    .frame({.maxWidth = g.size.width, .maxHeight = kBottomPaddingHeight}))
                         .ignoresSafeArea(ui::allEdges);
        // The order of these steps matters. Size and background are taken before the full-height
        // frame, so they cover the panel alone and not the screen. The frame then stands the panel
        // on the bottom edge, and the offset moves it from there: on an 800-point area a 400-point
        // panel has its top at 400, and the resting offset of 100 lowers it to 500, leaving 300
        // visible.
        panel =
            readSize(std::move(panel), [contentHeight](ui::Size size) { contentHeight.set(size.height); })
                .background(background)
                .frame({.height = g.size.height, .alignment = ui::Alignment::bottom})
                .offset(0, offset)
                .animation(spring, translation.get())
                .onDrag({.minimumDistance = 10,
                         .simultaneous = true,
                         .onChanged = [translation](const ui::DragValue& v) { translation.set(v.translation.height); },
                         .onEnded = dragEnded})
                .accessibilityId(kBottomSheetPanelId);
        return ui::ZStack({.alignment = ui::Alignment::center}, std::move(dimLayer), std::move(panel))
            .contentShape(ui::Shape{ui::ShapeKind::rectangle})
            .onExitCommand(dismissOnTap)  // as a tap on the dimmed area
            .onAppear(appear);
    });
}

}  // namespace twk::app
