/*
 * Builds the bottom-anchored card out of the description and the shared media state. Each call of
 * body reads the screen sizes and the state, makes one media node with the buttons over it, and
 * puts it in a row whose spacers choose the side. The state is filled from outside this layout, by
 * the handling wrapped around the result and by the image's arrival, so the row stays empty until
 * a content URL has been accepted.
 */
#include "TarnwickScreens/OfferCard/Components/SmallAndMediumOfferCardView.h"

#include <algorithm>
#include <cmath>

#include "CommonUIComponents/CustomVideoPlayer.h"
#include "TarnwickScreens/OfferCard/Components/ActionAndDismissButtonView.h"
#include "Utils/Colors.h"

namespace twk::app {

std::string smallCardColorCode(const OfferCardConfig& config) {
    return config.card && config.card->bgColor ? *config.card->bgColor : "#111111";
}

OfferCardSize effectiveOfferCardSize(const OfferCardConfig& config) {
    return config.card && config.card->size ? *config.card->size : OfferCardSize::small;
}

double smallCardHorizontalPadding(double screenWidth, double screenHeight) {
    return screenWidth > screenHeight ? 10 : 3;
}

// One scale serves both sides, which keeps the aspect ratio, and it starts at 1 so it can only go
// down. A 1000 x 200 frame offered 780 x 300 gets min(1, 0.78, 1.5) = 0.78 and becomes 780 x 156.
ui::Size fitIntoOfferedSpace(ui::Size frame, ui::Size offered) {
    const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    // Media not measured yet has a 0 x 0 frame; returning here keeps it out of the divisions
    // below.
    if (!positive(frame.width) || !positive(frame.height)) return frame;
    double scale = 1;
    if (positive(offered.width)) scale = std::min(scale, offered.width / frame.width);
    if (positive(offered.height)) scale = std::min(scale, offered.height / frame.height);
    return {frame.width * scale, frame.height * scale};
}

ui::Node SmallAndMediumOfferCardView::body(ui::Context& cx) const {
    const auto state = offerCardMediaState(cx);
    const OfferCardConfig& config = args.config;
    const std::string colorCode = smallCardColorCode(config);
    const OfferCardSize ruleSize = effectiveOfferCardSize(config);
    // The side follows the size as given: a card without a size is never pushed aside.
    const bool small = config.card && config.card->size && *config.card->size == OfferCardSize::small;
    // A position counts only for an explicitly small card; on a full-width card it is ignored.
    const auto onSide = [&](OfferCardPosition side) {
        return small && config.card->position && *config.card->position == side;
    };
    const ui::Size frame = state.computedSize.get();
    const bool shown = state.contentUrl.get().has_value();

    // Called only inside the two media branches, so no buttons are drawn before there is media to
    // carry them.
    const auto buttons = [&] {
        return ui::Node(
            ActionAndDismissButtonView({.actionBtnData = config.action ? config.action->button : std::nullopt,
                                        .onDismissButtonClick = args.onDismiss,
                                        .onActionButtonClick = args.onActionButtonClick}));
    };
    const ui::Shape bounds{ui::ShapeKind::rectangle};

    const double sidePadding = smallCardHorizontalPadding(args.screenWidth.get(), args.screenHeight.get());

    ui::Node video = ui::Empty();
    // The rule can make a video wider than the row (a full-width card on a
    // landscape screen): it is shrunk into the row, keeping its aspect ratio,
    // so the rounded corners and the buttons stay on screen.
    const ui::Size videoFrame = fitIntoOfferedSpace(
        frame, {args.screenWidth.get() - 2 * sidePadding, args.screenHeight.get() - ui::headlessDefaultPadding});
    if (shown && hasOfferCardContentType(config, OfferCardContentType::video))
        video = ui::Node(CustomVideoPlayer({.player = state.player.get(), .bgColorCode = colorCode}))
                    .frame({.width = videoFrame.width, .height = videoFrame.height})
                    .overlay(buttons())
                    .cornerRadius(20)
                    .clipShape(bounds)
                    .accessibilityId(kOfferCardMediaId);
    ui::Node image = ui::Empty();
    if (shown && hasOfferCardContentType(config, OfferCardContentType::image))
        image = offerCardImage(state, args, ruleSize)
                    .frame({.width = frame.width, .height = frame.height})
                    .overlay(buttons())
                    .background(colorFromHexString(colorCode, 1.0))
                    .cornerRadius(20)
                    .clipShape(bounds)
                    .accessibilityId(kOfferCardMediaId);

    // A spacer in front pushes the media right, one behind it pushes left. The description holds a
    // single content type, so at most one of video and image is filled.
    auto row = ui::HStack({.alignment = ui::VerticalAlignment::center},
                          shown && onSide(OfferCardPosition::right) ? ui::Spacer() : ui::Empty(), std::move(video),
                          std::move(image), shown && onSide(OfferCardPosition::left) ? ui::Spacer() : ui::Empty())
                   .padding(ui::horizontalEdges, sidePadding)
                   .padding(ui::Edge::bottom);
    // The handling wraps the whole stack even while the row is empty, because its check on appear
    // is what sets contentUrl. Attached to the media node alone, it would wait for a node that
    // cannot exist before the check has run.
    return withOfferCardMediaHandling(
        ui::VStack({.alignment = ui::HorizontalAlignment::center}, ui::Spacer(), std::move(row)), state, args,
        ruleSize);
}

}  // namespace twk::app
