#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/MediaPlayer.h"
#include "platform/UrlLoader.h"
#include "platform/desktop/GObjectPtr.h"

namespace twk::platform::desktop {

// A clip played by GTK's media file (GStreamer), shown in a picture without
// controls. The clip is fetched whole by the app's URL loader first and played
// from that file: GStreamer's own HTTP source can crash the process when a
// stream it reads is closed (as every loop's seek and every release does).
// The pipeline opens and probes the file on its own threads; the player learns
// the natural size from the picture's size change (or, at the latest, when the
// stream is prepared) and posts its news on the default notification centre
// (MediaPlayer.h). It does not loop by itself: whoever plays it restarts it at
// the end.
class GtkMediaPlayer final : public MediaPlayer, public std::enable_shared_from_this<GtkMediaPlayer> {
public:
    // `folder` holds the fetched clip while the player lives.
    GtkMediaPlayer(std::string url, std::filesystem::path folder);
    // Starts fetching the clip; made players call it once.
    void fetch(UrlLoader& loader, std::uint64_t maxBytes);
    ~GtkMediaPlayer() override;
    GtkMediaPlayer(const GtkMediaPlayer&) = delete;
    GtkMediaPlayer& operator=(const GtkMediaPlayer&) = delete;

    const std::string& url() const override { return url_; }
    void play() override;
    void seekToStart() override;
    void setMuted(bool muted) override;
    void stop() override;

    // The picture that shows the clip (made once, owned by the player).
    GtkWidget* widget();
    GtkMediaStream* stream() const { return stream_.get(); }
    // Times the clip reached its end so far.
    int ends() const { return ends_; }

private:
    static void onInvalidateSize(GdkPaintable* paintable, gpointer self);
    static void onNotify(GObject* object, GParamSpec* property, gpointer self);
    void tellSizeIfKnown();
    void tellFailure();
    void disconnect();
    void open(const std::filesystem::path& file);

    std::string url_;
    std::filesystem::path folder_;
    std::filesystem::path file_;
    bool opened_ = false;
    bool wantsPlay_ = false;
    GObjectPtr<GtkMediaStream> stream_;
    GObjectPtr<GtkWidget> picture_;
    gulong sizeHandler_ = 0;
    gulong notifyHandler_ = 0;
    bool sizeTold_ = false;
    bool failureTold_ = false;
    bool stopped_ = false;
    int ends_ = 0;
};

// The most pixels a clip's frame may have: a 4K frame. A clip that announces
// more (a hostile file can announce a 20000 x 20000 frame in a few kilobytes)
// would have its decoder allocate gigabytes; it fails as a clip that cannot be
// loaded.
inline constexpr std::int64_t kMaxVideoFramePixels = 3840ll * 2160;

// The frame size a clip's container or stream headers announce, read by
// GStreamer's demuxers and parsers without decoding a frame; none when it
// could not be read within `limitSeconds`. Any thread.
std::optional<std::pair<int, int>> probeVideoFrameSize(const std::filesystem::path& file, double limitSeconds = 10);

// Makes GTK media players. A URL that is not http or https gets a player that
// fails when it is played: the app shows only media from the network.
class GtkMediaPlayers final : public MediaPlayers {
public:
    struct Options {
        // Fetches the clips; none: every player fails.
        std::shared_ptr<UrlLoader> loader{};
        // Where fetched clips are kept while they play.
        std::filesystem::path folder = std::filesystem::temp_directory_path();
        // The largest clip fetched; a longer one fails as a clip that cannot
        // be loaded, so a card's video cannot fill the disk.
        std::uint64_t maxClipBytes = 100ull << 20;
    };
    explicit GtkMediaPlayers(Options options) : options_(std::move(options)) {}
    std::shared_ptr<MediaPlayer> makePlayer(const std::string& url) override;

private:
    Options options_;
};

// The widget of a hosted player (`ui::PlatformView(kVideoPlayerViewType, ...)`),
// or null when the object is not a GTK media player.
GtkWidget* videoPlayerWidget(const std::shared_ptr<MediaPlayer>& player);

}  // namespace twk::platform::desktop
