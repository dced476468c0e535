#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TarnwickScreens/OfferCard/OfferCardConfig.h"
#include "platform/MediaPlayer.h"
#include "ui/Ui.h"

namespace twk::app {

// The arguments of both card views (small and full-width, full screen).
struct OfferCardViewArgs {
    ui::Binding<double> screenWidth{};
    ui::Binding<double> screenHeight{};
    OfferCardConfig config{};
    std::function<void()> onDismiss{};
    std::function<void()> onActionButtonClick{};
    std::function<void()> onFailedToLoad{};
};

// What a card view keeps about its media while it is shown.
struct OfferCardMediaState {
    ui::State<ui::Size> computedSize;  // the media frame; 0 x 0 until the media's size is known
    ui::State<ui::Size> originalSize;  // the media's own size (pixels of an image, natural size of a video)
    ui::State<std::optional<std::string>> contentUrl;          // set once the URL passed the checks
    ui::State<std::shared_ptr<platform::MediaPlayer>> player;  // a video card's player
};

OfferCardMediaState offerCardMediaState(ui::Context& cx);

// Whether the card's content is of `type`.
bool hasOfferCardContentType(const OfferCardConfig& config, OfferCardContentType type);

// Whether a content URL can be shown: it must be present,
// parse, and use http or https.
bool isShowableOfferCardUrl(const std::optional<std::string>& url);

// Adds to `card` what both card views do about their media: on appear, check
// the content URL (a missing, unparsable or non-network URL calls
// `onFailedToLoad`) and, for a video, make its player; take the video's natural
// size or failure from that player only; and recompute the media frame by the
// size rule (`ruleSize`) when the screen height changes.
ui::Node withOfferCardMediaHandling(ui::Node card, const OfferCardMediaState& state, const OfferCardViewArgs& args,
                                    OfferCardSize ruleSize);

// The card's remote image for the content URL: resizable, its arrival sets the
// media's sizes by the size rule, its failure calls `onFailedToLoad`.
ui::Node offerCardImage(const OfferCardMediaState& state, const OfferCardViewArgs& args, OfferCardSize ruleSize);

}  // namespace twk::app
