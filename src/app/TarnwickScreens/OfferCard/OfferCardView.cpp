/*
 * Chooses the card view for the description's size and lays it over the dimmed backdrop, passing
 * the host's bindings and callbacks through and adding its own action-button handler.
 */
#include "TarnwickScreens/OfferCard/OfferCardView.h"

#include "TarnwickScreens/OfferCard/Components/FullScreenOfferCardView.h"
#include "TarnwickScreens/OfferCard/Components/SmallAndMediumOfferCardView.h"

namespace twk::app {

// Comparing the optional directly makes an absent size false, so such a card takes the other view.
bool isFullScreenOfferCard(const OfferCardConfig& config) {
    return config.card && config.card->size == OfferCardSize::fullScreen;
}

ui::Node OfferCardView::body(ui::Context&) const {
    const bool fullScreen = isFullScreenOfferCard(args.config);
    // Captures copies, so the handler does not depend on this view object still existing when the
    // tap comes, even after onDismiss has had the card removed. Empty callbacks are skipped, since
    // calling an empty std::function throws; without an action URL the tap only dismisses.
    auto onActionButtonClick = [onDismiss = args.onDismiss, load = args.loadActionUrl, config = args.config] {
        if (onDismiss) onDismiss();
        if (config.action && config.action->url && load) load(*config.action->url);
    };
    const OfferCardViewArgs cardArgs{.screenWidth = args.screenWidth,
                                     .screenHeight = args.screenHeight,
                                     .config = args.config,
                                     .onDismiss = args.onDismiss,
                                     .onActionButtonClick = std::move(onActionButtonClick),
                                     .onFailedToLoad = args.onFailedToLoad};
    ui::Node card =
        fullScreen ? ui::Node(FullScreenOfferCardView(cardArgs)) : ui::Node(SmallAndMediumOfferCardView(cardArgs));
    return ui::ZStack({.alignment = ui::Alignment::center},
                      ui::ColorView(ui::withOpacity(ui::colors::black, 0.5))
                          .ignoresSafeArea(fullScreen ? ui::allEdges : ui::EdgeSet{ui::Edge::bottom})
                          .overlay(std::move(card))
                          .accessibilityId(kOfferCardBackdropId));
}

}  // namespace twk::app
