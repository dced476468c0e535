#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/MediaPlayer.h"

namespace twk::platform::desktop {

// A clip played by GTK's media file (GStreamer), shown in a picture without
// controls. The pipeline opens, probes and fetches the media on its own
// threads; the player learns the natural size from the picture's size change
// (or, at the latest, when the stream is prepared) and posts its news on the
// default notification centre (MediaPlayer.h). It does not loop by itself:
// whoever plays it restarts it at the end.
class GtkMediaPlayer final : public MediaPlayer {
public:
    explicit GtkMediaPlayer(std::string url);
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
    GtkMediaStream* stream() const { return stream_; }
    // Times the clip reached its end so far.
    int ends() const { return ends_; }

private:
    static void onInvalidateSize(GdkPaintable* paintable, gpointer self);
    static void onNotify(GObject* object, GParamSpec* property, gpointer self);
    void tellSizeIfKnown();
    void tellFailure();
    void disconnect();

    std::string url_;
    GtkMediaStream* stream_ = nullptr;
    GtkWidget* picture_ = nullptr;
    gulong sizeHandler_ = 0;
    gulong notifyHandler_ = 0;
    bool sizeTold_ = false;
    bool failureTold_ = false;
    bool stopped_ = false;
    int ends_ = 0;
};

// Makes GTK media players. A URL that is not http or https gets a player that
// fails when it is played: the app shows only media from the network.
class GtkMediaPlayers final : public MediaPlayers {
public:
    std::shared_ptr<MediaPlayer> makePlayer(const std::string& url) override;
};

// The widget of a hosted player (`ui::PlatformView(kVideoPlayerViewType, ...)`),
// or null when the object is not a GTK media player.
GtkWidget* videoPlayerWidget(const std::shared_ptr<MediaPlayer>& player);

}  // namespace twk::platform::desktop
