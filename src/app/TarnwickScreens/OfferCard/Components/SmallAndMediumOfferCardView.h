#pragma once

#include "TarnwickScreens/OfferCard/Components/OfferCardMedia.h"

namespace twk::app {

// An offer card of size small, full width or none: its image or looping video
// at the bottom of the area it is given, a small card pushed to the side its
// position names, sized by the size rule, corners rounded, the buttons over
// the media. Media that cannot be had is reported through `onFailedToLoad`.
struct SmallAndMediumOfferCardView : ui::View {
    using Args = OfferCardViewArgs;
    explicit SmallAndMediumOfferCardView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// Derived values of the card (pure, for tests).
std::string smallCardColorCode(const OfferCardConfig& config);               // the card's bgColor, or "#111111"
OfferCardSize effectiveOfferCardSize(const OfferCardConfig& config);         // the card's size, or small
double smallCardHorizontalPadding(double screenWidth, double screenHeight);  // 10 when wider than high, else 3
// `frame` shrunk, keeping its aspect ratio, until it fits within `offered`
// (a side of `offered` that is not a positive length does not limit it); a
// frame that already fits, or has no usable size, is returned as it is. Never
// grows a frame.
ui::Size fitIntoOfferedSpace(ui::Size frame, ui::Size offered);

inline constexpr const char* kOfferCardMediaId = "offerCard.media";

}  // namespace twk::app
