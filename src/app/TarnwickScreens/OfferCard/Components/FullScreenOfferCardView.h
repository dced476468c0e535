#pragma once

#include "TarnwickScreens/OfferCard/Components/OfferCardMedia.h"

namespace twk::app {

// An offer card of size full screen: its media centred on the card colour
// (the card's bgColor, or "#000000"), an image fitted inside the screen by the
// size rule, a video in a frame of the whole screen; the buttons over all of
// it, also while the media is not there.
struct FullScreenOfferCardView : ui::View {
    using Args = OfferCardViewArgs;
    explicit FullScreenOfferCardView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

std::string fullScreenCardColorCode(const OfferCardConfig& config);  // the card's bgColor, or "#000000"

}  // namespace twk::app
