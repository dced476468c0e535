/*
 * Lays out the slot for an advertising banner and its dismiss button. The ad rule for the page's
 * URL and the full-screen setting decide the placement, which is worked out again on each body
 * call, while the hosted view and the button's visibility are kept as view state. A notification
 * turns the button on, and a tap on it writes false to the caller's binding; removing the slot is
 * left to whoever owns that binding.
 */
#include "TarnwickScreens/Components/BannerAdView.h"

#include <memory>

#include "AdMobHandler.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"

namespace twk::app {

BannerPlacement bannerPlacement(const std::string& url) {
    const auto rule = AdMobHandler::shared().getMatchingData(url);
    BannerPlacement placement;
    // At most one of the two flags is true, and without a matching rule both stay false, so no
    // spacer is added on either side.
    placement.bottom = rule && rule->position == core::AdPosition::bottom;
    placement.top = rule && rule->position == core::AdPosition::top;
    const auto& config = core::TarnwickConfig::sharedConfig;
    const bool fullScreen = config && config->enableFullScreen.value_or(false);
    placement.extraTopPadding = fullScreen && placement.top ? kBannerFullScreenTopPadding : 0;
    return placement;
}

ui::Node BannerAdView::body(ui::Context& cx) const {
    // The argument is only the starting value; the notification handler below sets the state to
    // true.
    auto showDismissBtn = cx.state("showDismissBtn", args.showDismissBtn);
    // The banner view is read once, when the slot comes on screen, and kept.
    auto hosted = cx.state<std::shared_ptr<void>>("hostedBanner", core::TarnwickCore::bannerAdView);
    const auto placement = bannerPlacement(args.url);

    auto banner =
        hosted.get() ? ui::PlatformView(kBannerPlatformViewType, hosted.get()) : ui::ColorView(ui::colors::clear);
    // The spacers push the button into the top-right corner of the 320 x 50 layer. The offset then
    // moves its 24-point square from x 296..320, y 0..24 to x 306..330, y -7..17, so it overhangs
    // the banner.
    auto dismissLayer =
        ui::VStack(ui::HStack(ui::Spacer(), ui::NamedImage("dismiss")
                                                .resizable()
                                                .frame({.width = kDismissButtonSide, .height = kDismissButtonSide})
                                                .accessibilityId(kBannerDismissButtonId)
                                                .onTap([flag = args.showBannerAd] { flag.set(false); })),
                   ui::Spacer())
            .frame({.width = kBannerWidth, .height = kBannerHeight})
            .offset(kDismissOffsetX, kDismissOffsetY)
            .accessibilityId(kBannerDismissLayerId);

    // Padding lies outside the fixed frame, so the banner keeps its size: a full-screen top banner
    // gets 20 + 15 = 35 above it, another one 15.
    return ui::VStack(placement.bottom ? ui::Spacer() : ui::Empty(),
                      ui::ZStack(std::move(banner)
                                     .frame({.width = kBannerWidth, .height = kBannerHeight})
                                     .accessibilityId(kBannerFrameId),
                                 showDismissBtn.get() ? std::move(dismissLayer) : ui::Empty())
                          .padding(ui::Edge::top, placement.extraTopPadding)
                          .padding(kBannerPadding)
                          .accessibilityId(kBannerBlockId),
                      placement.top ? ui::Spacer() : ui::Empty())
        .onReceive(core::NotificationNames::showBannerDismissBtn,
                   [showDismissBtn](const platform::Notification&) { showDismissBtn.set(true); });
}

}  // namespace twk::app
