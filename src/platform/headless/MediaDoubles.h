#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/MediaPlayer.h"

namespace twk::platform::headless {

// A player driven by the test: it records what it was asked and posts its
// news (size, end of clip, failure) only on command, like a real one would
// from its own pipeline.
class FakeMediaPlayer final : public MediaPlayer {
public:
    explicit FakeMediaPlayer(std::string url) : url_(std::move(url)) {}
    const std::string& url() const override { return url_; }
    void play() override;
    void seekToStart() override;
    void setMuted(bool muted) override { muted_ = muted; }
    void stop() override;

    // Commands: what the media would report (nothing once stopped).
    void reportNaturalSize(double width, double height);
    void finishClip();
    void fail();

    int plays() const { return plays_; }
    int seeks() const { return seeks_; }
    bool playing() const { return playing_; }
    bool muted() const { return muted_; }
    bool stopped() const { return stopped_; }

private:
    std::string url_;
    int plays_ = 0;
    int seeks_ = 0;
    bool playing_ = false;
    bool muted_ = true;  // a new player is silent until told otherwise
    bool stopped_ = false;
};

class FakeMediaPlayers final : public MediaPlayers {
public:
    std::shared_ptr<MediaPlayer> makePlayer(const std::string& url) override;
    // Every player made, oldest first.
    const std::vector<std::shared_ptr<FakeMediaPlayer>>& players() const { return players_; }
    // The latest player made for `url`, or null.
    std::shared_ptr<FakeMediaPlayer> playerFor(const std::string& url) const;

private:
    std::vector<std::shared_ptr<FakeMediaPlayer>> players_;
};

}  // namespace twk::platform::headless
