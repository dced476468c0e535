#include "CommonUIComponents/CustomVideoPlayer.h"

#include "Utils/Colors.h"
#include "platform/Services.h"

namespace twk::app {

VideoLoop::VideoLoop(std::shared_ptr<platform::MediaPlayer> player, std::string bgColorCode)
    : player_(std::move(player)), bgColorCode_(std::move(bgColorCode)) {
    // The sender filter is the player itself: a listener without one would be
    // restarted by the end of any clip anywhere in the app.
    if (!player_) return;
    platform::MediaPlayer* own = player_.get();
    endObserver_ = platform::notificationCenter().addObserver(
        platform::kMediaPlayerDidPlayToEnd,
        [own](const platform::Notification&) {
            own->seekToStart();
            own->play();
        },
        own);
}

VideoLoop::~VideoLoop() {
    if (endObserver_) platform::notificationCenter().removeObserver(endObserver_);
    if (player_) player_->stop();
}

void VideoLoop::start() {
    if (!player_) return;
    player_->setMuted(false);
    player_->play();
}

ui::Node CustomVideoPlayer::body(ui::Context& cx) const {
    auto loop =
        cx.stateObject<VideoLoop>("loop", [&] { return std::make_shared<VideoLoop>(args.player, args.bgColorCode); });
    if (!loop->player()) return ui::Empty();
    return ui::PlatformView(platform::kVideoPlayerViewType, loop->player())
        .background(colorFromHexString(loop->bgColorCode(), 1.0))
        .onAppear([loop] { loop->start(); });
}

}  // namespace twk::app
