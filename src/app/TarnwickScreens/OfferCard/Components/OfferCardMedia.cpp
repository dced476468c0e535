/*
 * Holds the loading and sizing shared by offer card views. When a card appears, its URL is checked
 * and stored, and a video also gets a player. The media's natural size then arrives from the
 * image's load callback or the player's notification, and both go through one function that stores
 * it with the frame computed from it. Failures of either kind end in the caller's onFailedToLoad,
 * when one is given.
 */
#include "TarnwickScreens/OfferCard/Components/OfferCardMedia.h"

#include "TarnwickScreens/OfferCard/OfferCardRules.h"
#include "platform/Services.h"

namespace twk::app {

namespace {

std::optional<std::string> contentUrlText(const OfferCardConfig& config) {
    if (!config.card || !config.card->content) return std::nullopt;
    return config.card->content->url;
}

// Sets the media's own size and the frame the size rule gives it now.
void takeMediaSize(const OfferCardMediaState& state, const OfferCardViewArgs& args, OfferCardSize ruleSize,
                   ui::Size original) {
    // The original size is kept next to the computed one because a later height change has to
    // start from it again.
    state.originalSize.set(original);
    state.computedSize.set(getOfferCardSize(original, args.screenHeight.get(), args.screenWidth.get(), ruleSize));
}

}  // namespace

OfferCardMediaState offerCardMediaState(ui::Context& cx) {
    return {cx.state("computedSize", ui::Size{}), cx.state("originalSize", ui::Size{}),
            cx.state("contentUrl", std::optional<std::string>{}),
            cx.state("player", std::shared_ptr<platform::MediaPlayer>{})};
}

bool hasOfferCardContentType(const OfferCardConfig& config, OfferCardContentType type) {
    if (!config.card || !config.card->content || !config.card->content->type) return false;
    return *config.card->content->type == type;
}

bool isShowableOfferCardUrl(const std::optional<std::string>& url) { return url && platform::isHttpUrl(*url); }

ui::Node withOfferCardMediaHandling(ui::Node card, const OfferCardMediaState& state, const OfferCardViewArgs& args,
                                    OfferCardSize ruleSize) {
    // Read when the card is built. Before a player is stored this is null and both notification
    // handlers return at once; they can match the player only when the card is built again with
    // it.
    const auto player = state.player.get();
    return std::move(card)
        .onAppear([state, args] {
            // The check comes before any state is set, so an absent or non-HTTP URL reports
            // failure and leaves the media empty.
            const auto url = contentUrlText(args.config);
            if (!isShowableOfferCardUrl(url)) {
                if (args.onFailedToLoad) args.onFailedToLoad();
                return;
            }
            state.contentUrl.set(url);
            // The player opens and probes the media on its own threads; its
            // natural size arrives below.
            if (hasOfferCardContentType(args.config, OfferCardContentType::video) && !state.player.get())
                state.player.set(platform::services().media->makePlayer(*url));
        })
        .onReceive(
            platform::kMediaPlayerNaturalSize,
            [state, args, ruleSize, player](const platform::Notification& n) {
                // The sender is compared because another player's notification of the same name
                // must not resize this card.
                if (!player || n.sender != player.get()) return;
                const auto& info = n.userInfo;
                // Presence is tested before type, and both before the values are read. If either
                // number is missing, the sizes stay as they were.
                if (!info.contains("width") || !info.contains("height") || !info["width"].is_number() ||
                    !info["height"].is_number())
                    return;
                takeMediaSize(state, args, ruleSize, {info["width"].get<double>(), info["height"].get<double>()});
            })
        .onReceive(platform::kMediaPlayerFailed,
                   [args, player](const platform::Notification& n) {
                       if (!player || n.sender != player.get()) return;
                       if (args.onFailedToLoad) args.onFailedToLoad();
                   })
        .onChange(args.screenHeight.get(), [state, args, ruleSize](double height) {
            // Computed from the original size, not the last frame; otherwise each height change
            // would build on the result of the one before.
            state.computedSize.set(
                getOfferCardSize(state.originalSize.get(), height, args.screenWidth.get(), ruleSize));
        });
}

ui::Node offerCardImage(const OfferCardMediaState& state, const OfferCardViewArgs& args, OfferCardSize ruleSize) {
    auto image = ui::RemoteImage(state.contentUrl.get().value_or("")).resizable();
    auto& a = image.args<ui::ImageArgs>();
    // The image reports its size only after loading, so the frame is set from here, by the same
    // path as a video's.
    a.onLoaded = [state, args, ruleSize](ui::Size pixels) { takeMediaSize(state, args, ruleSize, pixels); };
    a.onFailed = [args] {
        if (args.onFailedToLoad) args.onFailedToLoad();
    };
    return image;
}

}  // namespace twk::app
