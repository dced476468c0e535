#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <utility>

#include "CommonUIComponents/BottomSheet/BottomSheetView.h"
#include "platform/values/Color.h"
#include "ui/Ui.h"

namespace twk::app {

// An invisible presenter placed behind a screen: while `isPresented` is true
// it shows the content over the whole window, above the screen, which stays
// visible underneath (clear background), with no presentation animation (the
// content animates itself). While it is up, rebuilds refresh the content in
// place, keeping its state (the content is never presented twice); when the
// flag turns false the content goes at once.
template <std::derived_from<DismissableView> Content>
struct NonAnimatedUIKitModal : ui::View {
    struct Args {
        ui::Binding<bool> isPresented{};
        std::function<Content()> content{};  // called afresh whenever the content is needed
    };
    explicit NonAnimatedUIKitModal(Args args) : args(std::move(args)) {}

    ui::Node body(ui::Context&) const override {
        return ui::ColorView(ui::colors::clear)
            .fullScreenCover(
                args.isPresented,
                [content = args.content]() -> ui::Node { return content ? ui::Node(content()) : ui::Empty(); },
                {.onDismiss = {}, .animated = false, .clearBackground = true});
    }
    Args args;
};

// Applies a bottom sheet presentation to `content`: reads the environment's
// `bottomSheetConfiguration` where it is applied and hands it to the sheet.
struct BottomSheetViewModifier : ui::View {
    struct Args {
        ui::Binding<bool> isPresented{};
        std::function<ui::Node()> contentView{};
        std::function<void()> onDismiss{};
        ui::Node content{};  // the modified view
    };
    explicit BottomSheetViewModifier(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// `view` presenting a BottomSheetView of `content` over the whole window while
// `isPresented` is true. When the sheet dismisses itself it runs `onDismiss`
// (when given) and then sets `isPresented` false; setting the flag false from
// outside removes the sheet at once, without its exit animation.
ui::Node bottomSheet(ui::Node view, ui::Binding<bool> isPresented, std::function<void()> onDismiss,
                     std::function<ui::Node()> content);

// The item form: presented while `item` holds a value, with `content(item)`;
// a dismissal by the sheet clears the item. `bgColor` has no effect. Content
// built while no item is set is empty.
template <class Item, class Content>
requires std::invocable<Content&, const Item&> ui::Node bottomSheet(ui::Node view,
                                                                    ui::Binding<std::optional<Item>> item,
                                                                    std::function<void()> onDismiss,
                                                                    platform::Color bgColor, Content content) {
    (void)bgColor;
    return bottomSheet(std::move(view), isPresent(item), std::move(onDismiss), [item, content]() -> ui::Node {
        const std::optional<Item> value = item.get();
        return value ? ui::Node(content(*value)) : ui::Empty();
    });
}

}  // namespace twk::app
