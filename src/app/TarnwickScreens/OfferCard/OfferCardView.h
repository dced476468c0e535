#pragma once

#include <functional>
#include <string>

#include "TarnwickScreens/OfferCard/OfferCardConfig.h"
#include "ui/Ui.h"

namespace twk::app {

// The layer that shows an offer card over the main screen: a black backdrop
// at half opacity (under every safe-area edge for a full-screen card, under
// the bottom edge only otherwise; a tap on it does nothing) with the card view
// its size calls for centred over it. A tap on the card's action button closes
// the card and then opens the action's URL, when the description has one.
// Stateless; its host adds and removes it.
struct OfferCardView : ui::View {
    struct Args {
        ui::Binding<double> screenWidth{};
        ui::Binding<double> screenHeight{};
        OfferCardConfig config{};
        std::function<void()> onDismiss{};
        std::function<void(const std::string&)> loadActionUrl{};
        std::function<void()> onFailedToLoad{};
    };
    explicit OfferCardView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// Whether the description asks for the full-screen card view.
bool isFullScreenOfferCard(const OfferCardConfig& config);

inline constexpr const char* kOfferCardBackdropId = "offerCard.backdrop";

}  // namespace twk::app
