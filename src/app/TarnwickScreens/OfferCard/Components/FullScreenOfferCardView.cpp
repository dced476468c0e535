/*
 * Lays out the full-screen offer card in layers: card colour, then image or video, then the
 * buttons. What is drawn depends on the shared media state, which the handlers attached at the end
 * fill in; they in turn use the full-screen size rule.
 */
#include "TarnwickScreens/OfferCard/Components/FullScreenOfferCardView.h"

#include "CommonUIComponents/CustomVideoPlayer.h"
#include "TarnwickScreens/OfferCard/Components/ActionAndDismissButtonView.h"
#include "TarnwickScreens/OfferCard/Components/SmallAndMediumOfferCardView.h"
#include "Utils/Colors.h"

namespace twk::app {

std::string fullScreenCardColorCode(const OfferCardConfig& config) {
    return config.card && config.card->bgColor ? *config.card->bgColor : "#000000";
}

ui::Node FullScreenOfferCardView::body(ui::Context& cx) const {
    const auto state = offerCardMediaState(cx);
    const OfferCardConfig& config = args.config;
    const std::string colorCode = fullScreenCardColorCode(config);
    // The URL enters the state only once the card has appeared and the URL has passed its check.
    // Until then neither branch below runs and the media stays empty.
    const bool shown = state.contentUrl.get().has_value();
    const double sw = args.screenWidth.get();
    const double sh = args.screenHeight.get();

    ui::Node media = ui::Empty();
    if (shown && hasOfferCardContentType(config, OfferCardContentType::image)) {
        // This frame comes from the size rule, set when the image loads and again when the screen
        // height changes.
        const ui::Size frame = state.computedSize.get();
        media = offerCardImage(state, args, OfferCardSize::fullScreen)
                    .frame({.width = frame.width, .height = frame.height})
                    .accessibilityId(kOfferCardMediaId);
    } else if (shown && hasOfferCardContentType(config, OfferCardContentType::video)) {
        // The player fits the picture inside the screen itself.
        media = ui::Node(CustomVideoPlayer({.player = state.player.get(), .bgColorCode = colorCode}))
                    .frame({.width = sw, .height = sh})
                    .accessibilityId(kOfferCardMediaId);
    }

    // The buttons are an overlay rather than part of the stack, so they neither move nor resize
    // the media. A config without an action passes no button record, which leaves just the dismiss
    // button.
    auto card = ui::ZStack(ui::ColorView(colorFromHexString(colorCode, 1.0)).ignoresSafeArea({ui::Edge::bottom}),
                           ui::VStack({.alignment = ui::HorizontalAlignment::center, .spacing = 0}, std::move(media)))
                    .ignoresSafeArea({ui::Edge::bottom})
                    .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
                    .overlay(ui::Node(ActionAndDismissButtonView(
                                          {.actionBtnData = config.action ? config.action->button : std::nullopt,
                                           .onDismissButtonClick = args.onDismiss,
                                           .onActionButtonClick = args.onActionButtonClick}))
                                 .frame({.maxWidth = sw, .maxHeight = sh}));
    // Attached to the whole card, not to the media: the appear handler has to run while the media
    // is still empty, as it supplies the URL.
    return withOfferCardMediaHandling(std::move(card), state, args, OfferCardSize::fullScreen);
}

}  // namespace twk::app
