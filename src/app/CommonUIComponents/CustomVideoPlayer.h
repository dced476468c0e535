#pragma once

#include <memory>
#include <string>

#include "platform/MediaPlayer.h"
#include "platform/NotificationCenter.h"
#include "ui/Ui.h"

namespace twk::app {

// A video that plays at once with its sound, shows no controls, paints the
// area around the picture in `bgColorCode` and starts again from its first
// frame each time it reaches its end. It keeps the player and colour it was
// first given for as long as it stays in the tree; leaving the tree stops the
// player and its listener. It reports no failure: its host watches the player.
struct CustomVideoPlayer : ui::View {
    struct Args {
        std::shared_ptr<platform::MediaPlayer> player{};
        std::string bgColorCode{};
    };
    explicit CustomVideoPlayer(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The loop of one player: it listens to the end of that player's clip only
// (never to another player's), seeks to the start and plays again. Going away
// removes the listener and stops the player.
class VideoLoop {
public:
    VideoLoop(std::shared_ptr<platform::MediaPlayer> player, std::string bgColorCode);
    ~VideoLoop();
    VideoLoop(const VideoLoop&) = delete;
    VideoLoop& operator=(const VideoLoop&) = delete;

    // Unmutes and plays.
    void start();
    const std::shared_ptr<platform::MediaPlayer>& player() const { return player_; }
    const std::string& bgColorCode() const { return bgColorCode_; }

private:
    std::shared_ptr<platform::MediaPlayer> player_;
    std::string bgColorCode_;
    platform::ObserverToken endObserver_ = 0;
};

}  // namespace twk::app
