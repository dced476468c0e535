#pragma once

#include <functional>
#include <optional>

#include "TarnwickScreens/OfferCard/OfferCardConfig.h"
#include "ui/Ui.h"

namespace twk::app {

// The controls laid over every offer card: a round dismiss button with a cross
// at the trailing end of its row and, below it, the action button when the
// description gives a non-empty label. Both take the action button's two
// colours; the dismiss button wears them swapped. The group sits at the
// vertical centre of what it covers. Taps only call the handlers.
struct ActionAndDismissButtonView : ui::View {
    struct Args {
        std::optional<OfferCardActionButton> actionBtnData{};
        std::function<void()> onDismissButtonClick{};
        std::function<void()> onActionButtonClick{};
    };
    explicit ActionAndDismissButtonView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The buttons' text colour and background colour: the record's, or "#FFFFFF"
// and "#111111" where the record or its field is absent.
struct OfferCardButtonColors {
    platform::Color text{};
    platform::Color background{};
};
OfferCardButtonColors offerCardButtonColors(const std::optional<OfferCardActionButton>& button);

// Whether the action button is shown: a present, non-empty label (blanks count).
bool showsOfferCardActionButton(const std::optional<OfferCardActionButton>& button);

// Accessibility ids of the two buttons.
inline constexpr const char* kOfferCardDismissId = "offerCard.dismiss";
inline constexpr const char* kOfferCardActionId = "offerCard.action";

}  // namespace twk::app
