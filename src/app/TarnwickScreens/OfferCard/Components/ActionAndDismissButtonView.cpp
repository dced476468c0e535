/*
 * Draws an offer card's dismiss and action buttons from one optional button record. The colours
 * are settled first, as both buttons use them; the dismiss button is built in every case, the
 * action button only for a non-empty label.
 */
#include "TarnwickScreens/OfferCard/Components/ActionAndDismissButtonView.h"

#include "Utils/Colors.h"

namespace twk::app {

OfferCardButtonColors offerCardButtonColors(const std::optional<OfferCardActionButton>& button) {
    // Each colour falls back on its own: a record with only textColor "#FF0000" gives that text on
    // "#111111".
    const std::string text = button && button->textColor ? *button->textColor : "#FFFFFF";
    const std::string background = button && button->bgColor ? *button->bgColor : "#111111";
    return {colorFromHexString(text, 1.0), colorFromHexString(background, 1.0)};
}

bool showsOfferCardActionButton(const std::optional<OfferCardActionButton>& button) {
    return button && button->text && !button->text->empty();
}

ui::Node ActionAndDismissButtonView::body(ui::Context&) const {
    const auto colors = offerCardButtonColors(args.actionBtnData);
    // The text colour fills the circle and the background colour draws the cross. Without a record
    // that is a "#FFFFFF" circle with a "#111111" cross, the reverse of the action button.
    auto dismissButton =
        ui::ZStack(
            ui::Circle().fill(colors.text).frame({.width = 27, .height = 27}),
            ui::SystemImage("xmark").resizable().frame({.width = 13, .height = 13}).foregroundColor(colors.background))
            .padding(ui::EdgeSet{ui::Edge::top, ui::Edge::trailing}, 3)
            .onTap(args.onDismissButtonClick)
            // Named for what it does, not for its icon.
            .accessibility({.label = "Close"})
            .accessibilityId(kOfferCardDismissId);
    auto dismissRow = ui::HStack({.alignment = ui::VerticalAlignment::center}, ui::Spacer(), std::move(dismissButton));

    ui::Node actionButton = ui::Empty();
    // This check covers both the record and its text, so the two dereferences below rely on it.
    // When it fails, the empty node stays in the stack.
    if (showsOfferCardActionButton(args.actionBtnData)) {
        // The radius of 6 matches the background's; change both together, or the clip will no
        // longer follow the fill.
        const ui::Shape pill{ui::ShapeKind::roundedRectangle, 6, ui::CornerStyle::circular};
        actionButton = ui::ZStack(ui::Text(*args.actionBtnData->text)
                                      .font({.size = 17, .weight = ui::FontWeight::regular})
                                      .foregroundColor(colors.text)
                                      .lineLimit(1)
                                      .padding(ui::horizontalEdges, 10)
                                      .padding(ui::verticalEdges, 5)
                                      .background(ui::RoundedRectangle(6).fill(colors.background))
                                      .clipShape(pill))
                           .padding(ui::Edge::bottom, 7)
                           .onTap(args.onActionButtonClick)
                           .accessibilityId(kOfferCardActionId);
    }
    return ui::VStack({.alignment = ui::HorizontalAlignment::center}, std::move(dismissRow), std::move(actionButton));
}

}  // namespace twk::app
