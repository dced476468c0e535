/*
 * Presents a sheet over a view by hanging an invisible presenter in that view's background. The
 * free function packs its arguments into the modifier, whose body reads the configuration and
 * builds a sheet factory for the presenter. One `isPresented` binding links both ends: the
 * presenter watches it and the sheet's dismissal clears it.
 */
#include "CommonUIComponents/BottomSheet/BottomSheetViewModifier.h"

namespace twk::app {

ui::Node BottomSheetViewModifier::body(ui::Context& context) const {
    const std::optional<BottomSheetConfiguration>& configuration = context.environment(bottomSheetConfigurationKey);
    // Everything is captured by value, because the factory is stored in the presenter and called
    // after this body returns; `configuration` is only a reference here.
    auto makeSheet = [configuration, isPresented = args.isPresented, onDismiss = args.onDismiss,
                      contentView = args.contentView] {
        return BottomSheetView({.configuration = configuration,
                                .onDismiss =
                                    [onDismiss, isPresented] {
                                        if (onDismiss) onDismiss();
                                        isPresented.set(false);
                                    },
                                .content = contentView});
    };
    return ui::Node(args.content)
        .background(NonAnimatedUIKitModal<BottomSheetView>({.isPresented = args.isPresented, .content = makeSheet}));
}

ui::Node bottomSheet(ui::Node view, ui::Binding<bool> isPresented, std::function<void()> onDismiss,
                     std::function<ui::Node()> content) {
    return BottomSheetViewModifier({.isPresented = std::move(isPresented),
                                    .contentView = std::move(content),
                                    .onDismiss = std::move(onDismiss),
                                    .content = std::move(view)});
}

}  // namespace twk::app
