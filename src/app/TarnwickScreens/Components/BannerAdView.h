#pragma once

#include <optional>
#include <string>

#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

inline constexpr double kBannerWidth = 320;
inline constexpr double kBannerHeight = 50;
inline constexpr double kBannerPadding = 15;
inline constexpr double kBannerFullScreenTopPadding = 20;
inline constexpr double kDismissButtonSide = 24;
inline constexpr double kDismissOffsetX = 10;
inline constexpr double kDismissOffsetY = -7;

// Where the slot puts the banner, from the ad rule that matches its URL.
struct BannerPlacement {
    bool bottom = false;         // a spacer above the banner
    bool top = false;            // a spacer below the banner
    double extraTopPadding = 0;  // 20 at the top of a full-screen layout
    friend bool operator==(const BannerPlacement&, const BannerPlacement&) = default;
};
// From the relay's matching rule for `url` and the configuration's `enableFullScreen`.
BannerPlacement bannerPlacement(const std::string& url);

// The banner slot: hosts the banner view of the outside ad service
// (TarnwickCore::bannerAdView, read when the slot comes on screen; an empty
// area when there is none) in a 320 x 50 frame at the top or the bottom, and
// lays a dismiss button over its top-right corner once
// "showBannerDismissBtn" is posted. The button sets `showBannerAd` false.
struct BannerAdView : ui::View {
    struct Args {
        std::string url{};
        ui::Binding<bool> showBannerAd{};
        bool showDismissBtn = false;
    };
    explicit BannerAdView(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The type name the hosted banner view has as a platform view.
inline constexpr const char* kBannerPlatformViewType = "BannerAdView";
inline constexpr const char* kBannerBlockId = "bannerBlock";
inline constexpr const char* kBannerFrameId = "bannerFrame";
inline constexpr const char* kBannerDismissLayerId = "bannerDismissLayer";
inline constexpr const char* kBannerDismissButtonId = "bannerDismissButton";

}  // namespace twk::app
