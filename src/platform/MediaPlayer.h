#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace twk::platform {

// What a media player tells, posted on the default notification centre with the
// player itself as the sender, on the main thread. A listener names its own
// player as the sender it listens to, so another player's news never reaches it.
// The natural size comes once, as {"width": points, "height": points}, when the
// media is prepared and has a picture; failure comes once, instead of a size,
// when the media cannot be played or has no picture. The end comes each time
// playback reaches the end of the clip. Nothing is posted after `stop`.
inline constexpr const char* kMediaPlayerNaturalSize = "twk.media.naturalSize";
inline constexpr const char* kMediaPlayerFailed = "twk.media.failed";
inline constexpr const char* kMediaPlayerDidPlayToEnd = "twk.media.didPlayToEnd";

// One video clip with its sound. Main thread only. Opening the media, probing
// it and fetching it never block the caller.
class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;
    virtual const std::string& url() const = 0;
    virtual void play() = 0;
    virtual void seekToStart() = 0;
    virtual void setMuted(bool muted) = 0;
    // Ends playback for good and lets the media go; the player posts nothing after.
    virtual void stop() = 0;
};

// Makes players. The player of a URL it cannot open still comes back, and
// reports the failure once it is played.
class MediaPlayers {
public:
    virtual ~MediaPlayers() = default;
    virtual std::shared_ptr<MediaPlayer> makePlayer(const std::string& url) = 0;
};

// A player that cannot play: it reports its failure once, when first played
// (a stand-in, or the player of media the app will not open).
class FailingMediaPlayer final : public MediaPlayer {
public:
    explicit FailingMediaPlayer(std::string url) : url_(std::move(url)) {}
    const std::string& url() const override { return url_; }
    void play() override;
    void seekToStart() override {}
    void setMuted(bool) override {}
    void stop() override { stopped_ = true; }

private:
    std::string url_;
    bool stopped_ = false;
    bool told_ = false;
};

// True for a URL text that parses, has a host and whose scheme is http or
// https (in any letter case): the only media the app fetches.
bool isHttpUrl(std::string_view text);

// The type name under which views host a player (`ui::PlatformView`).
inline constexpr const char* kVideoPlayerViewType = "VideoPlayer";

}  // namespace twk::platform
