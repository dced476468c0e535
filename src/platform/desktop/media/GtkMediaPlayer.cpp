#include "platform/desktop/media/GtkMediaPlayer.h"

#include "platform/Services.h"
#include "platform/desktop/GObjectPtr.h"

#include <gst/gst.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace twk::platform::desktop {

namespace {

template <class T>
using GstPtr = GObjectPtr<T, gst_object_unref, gst_object_ref>;

// decodebin's answers to "autoplug-select" (its GstAutoplugSelectResult).
constexpr int kAutoplugTry = 0;
constexpr int kAutoplugExpose = 1;

struct FrameProbe {
    std::mutex mutex;
    std::optional<std::pair<int, int>> size;
};

void readFrameSize(GstCaps* caps, FrameProbe& probe) {
    if (!caps || gst_caps_get_size(caps) == 0) return;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const char* name = gst_structure_get_name(s);
    int w = 0, h = 0;
    if (!g_str_has_prefix(name, "video/") && !g_str_has_prefix(name, "image/")) return;
    if (!gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h)) return;
    std::lock_guard lock(probe.mutex);
    if (!probe.size) probe.size = std::make_pair(w, h);
}

// Asked before decodebin plugs an element into a stream: a decoder is never
// plugged (it would allocate frames); the caps the demuxer or a parser gave
// the stream say its frame size.
int onAutoplugSelect(GstElement*, GstPad*, GstCaps* caps, GstElementFactory* factory, gpointer data) {
    const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (!klass || !std::strstr(klass, "Decoder")) return kAutoplugTry;
    readFrameSize(caps, *static_cast<FrameProbe*>(data));
    return kAutoplugExpose;
}

// A stream that needs no decoder (raw frames) comes out as it is.
void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    if (const auto caps = GOwned<GstCaps, gst_caps_unref>::adopt(gst_pad_get_current_caps(pad)))
        readFrameSize(caps.get(), *static_cast<FrameProbe*>(data));
}

}  // namespace

std::optional<std::pair<int, int>> probeVideoFrameSize(const std::filesystem::path& file, double limitSeconds) {
    if (!gst_init_check(nullptr, nullptr, nullptr)) return std::nullopt;
    // Outlives the pipeline, whose elements call into it until they stop.
    FrameProbe probe;
    const auto pipeline = GstPtr<GstElement>::adopt(gst_pipeline_new(nullptr));
    auto sourceElement = GstPtr<GstElement>::adopt(gst_element_factory_make("filesrc", nullptr));
    auto decodeElement = GstPtr<GstElement>::adopt(gst_element_factory_make("decodebin", nullptr));
    if (!pipeline || !sourceElement || !decodeElement) return std::nullopt;
    // The pipeline takes the elements over.
    GstElement* source = sourceElement.release();
    GstElement* decode = decodeElement.release();
    g_object_set(source, "location", file.c_str(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source, decode, nullptr);
    gst_element_link(source, decode);
    g_signal_connect(decode, "autoplug-select", G_CALLBACK(onAutoplugSelect), &probe);
    g_signal_connect(decode, "pad-added", G_CALLBACK(onPadAdded), &probe);
    const auto bus = GstPtr<GstBus>::adopt(gst_element_get_bus(pipeline.get()));
    gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limitSeconds * G_USEC_PER_SEC);
    for (bool over = false; !over && g_get_monotonic_time() < deadline;) {
        {
            std::lock_guard lock(probe.mutex);
            if (probe.size) break;
        }
        // An error (a stream left unlinked ends so), the end, or prerolled: nothing more to learn.
        over = static_cast<bool>(GOwned<GstMessage, gst_message_unref>::adopt(gst_bus_timed_pop_filtered(
            bus.get(), 50 * GST_MSECOND,
            static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_ASYNC_DONE))));
    }
    // Stops the streaming threads: no callback runs after this.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    std::lock_guard lock(probe.mutex);
    return probe.size;
}

GtkMediaPlayer::GtkMediaPlayer(std::string url, std::filesystem::path folder)
    : url_(std::move(url)), folder_(std::move(folder)) {
    // An empty media file until the clip is here; the picture shows it from the start.
    stream_ = GObjectPtr<GtkMediaStream>::adopt(gtk_media_file_new());
    sizeHandler_ = g_signal_connect(stream_.get(), "invalidate-size", G_CALLBACK(onInvalidateSize), this);
    notifyHandler_ = g_signal_connect(stream_.get(), "notify", G_CALLBACK(onNotify), this);
}

GtkMediaPlayer::~GtkMediaPlayer() {
    stop();  // the stream lets go of the file
    if (!file_.empty()) {
        std::error_code ec;
        std::filesystem::remove(file_, ec);
    }
}

void GtkMediaPlayer::fetch(UrlLoader& loader, std::uint64_t maxBytes) {
    std::weak_ptr<GtkMediaPlayer> weak = weak_from_this();
    const std::filesystem::path folder = folder_;
    loader.download(DownloadRequest{.url = url_, .maxBytes = maxBytes}, [weak, folder](DownloadResponse response) {
        // On the loader's thread: the body is kept under a name of our own
        // before the loader removes its temporary file.
        std::optional<std::filesystem::path> kept;
        const bool ok =
            response.temporaryFile && !response.error && response.statusCode >= 200 && response.statusCode < 300;
        if (ok) {
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            std::string name = (folder / "twk-clip-XXXXXX").string();
            const int fd = mkstemp(name.data());
            if (fd >= 0) {
                close(fd);
                std::filesystem::rename(*response.temporaryFile, name, ec);
                if (ec) {
                    std::filesystem::copy_file(*response.temporaryFile, name,
                                               std::filesystem::copy_options::overwrite_existing, ec);
                }
                if (!ec) kept = name;
                else std::filesystem::remove(name, ec);
            }
        }
        // The frame size is read from the clip's headers before any decoder
        // sees it: an absurd one would have the decoder allocate gigabytes.
        std::string refused;
        if (kept) {
            if (const auto frame = probeVideoFrameSize(*kept);
                frame && static_cast<std::int64_t>(frame->first) * frame->second > kMaxVideoFramePixels) {
                refused = "its frame is " + std::to_string(frame->first) + " x " + std::to_string(frame->second) +
                          " pixels, more than a clip may have";
                std::error_code ec;
                std::filesystem::remove(*kept, ec);
                kept.reset();
            }
        }
        mainQueue().async([weak, kept, refused] {
            auto self = weak.lock();
            if (!self) {
                std::error_code ec;
                if (kept) std::filesystem::remove(*kept, ec);
                return;
            }
            if (!kept) {
                g_message("video at %s cannot be played: %s", self->url_.c_str(),
                          refused.empty() ? "it could not be fetched" : refused.c_str());
                self->tellFailure();
                return;
            }
            self->open(*kept);
        });
    });
}

void GtkMediaPlayer::open(const std::filesystem::path& file) {
    file_ = file;
    if (stopped_) return;
    opened_ = true;
    gtk_media_file_set_filename(GTK_MEDIA_FILE(stream_.get()), file.c_str());
    if (wantsPlay_) gtk_media_stream_play(stream_.get());
}

GtkWidget* GtkMediaPlayer::widget() {
    if (!picture_) {
        picture_ = GObjectPtr<GtkWidget>::adopt(
            g_object_ref_sink(gtk_picture_new_for_paintable(stopped_ ? nullptr : GDK_PAINTABLE(stream_.get()))));
        gtk_picture_set_can_shrink(GTK_PICTURE(picture_.get()), TRUE);
        gtk_picture_set_content_fit(GTK_PICTURE(picture_.get()), GTK_CONTENT_FIT_CONTAIN);
    }
    return picture_.get();
}

void GtkMediaPlayer::play() {
    if (stopped_) return;
    wantsPlay_ = true;
    if (opened_) gtk_media_stream_play(stream_.get());
}

void GtkMediaPlayer::seekToStart() {
    if (!stopped_ && opened_) gtk_media_stream_seek(stream_.get(), 0);
}

void GtkMediaPlayer::setMuted(bool muted) {
    if (!stopped_) gtk_media_stream_set_muted(stream_.get(), muted);
}

void GtkMediaPlayer::stop() {
    if (stopped_) return;
    stopped_ = true;
    disconnect();
    gtk_media_stream_pause(stream_.get());
    if (picture_) gtk_picture_set_paintable(GTK_PICTURE(picture_.get()), nullptr);
    gtk_media_file_clear(GTK_MEDIA_FILE(stream_.get()));
}

void GtkMediaPlayer::disconnect() {
    if (sizeHandler_) g_signal_handler_disconnect(stream_.get(), sizeHandler_);
    if (notifyHandler_) g_signal_handler_disconnect(stream_.get(), notifyHandler_);
    sizeHandler_ = notifyHandler_ = 0;
}

void GtkMediaPlayer::onInvalidateSize(GdkPaintable*, gpointer self) {
    static_cast<GtkMediaPlayer*>(self)->tellSizeIfKnown();
}

void GtkMediaPlayer::onNotify(GObject*, GParamSpec* property, gpointer data) {
    auto* self = static_cast<GtkMediaPlayer*>(data);
    const std::string name = g_param_spec_get_name(property);
    GtkMediaStream* stream = self->stream_.get();
    if (gtk_media_stream_get_error(stream)) {
        self->tellFailure();
    } else if (name == "prepared" && gtk_media_stream_is_prepared(stream)) {
        if (!gtk_media_stream_has_video(stream)) self->tellFailure();
        else self->tellSizeIfKnown();
    } else if (name == "ended" && gtk_media_stream_get_ended(stream)) {
        ++self->ends_;
        notificationCenter().post(kMediaPlayerDidPlayToEnd, nlohmann::json::object(), self);
    }
}

void GtkMediaPlayer::tellSizeIfKnown() {
    if (sizeTold_ || failureTold_ || stopped_) return;
    const int w = gdk_paintable_get_intrinsic_width(GDK_PAINTABLE(stream_.get()));
    const int h = gdk_paintable_get_intrinsic_height(GDK_PAINTABLE(stream_.get()));
    if (w <= 0 || h <= 0) return;
    // A stream whose headers did not tell its size: stopped at its first frame.
    if (static_cast<std::int64_t>(w) * h > kMaxVideoFramePixels) {
        g_message("video at %s cannot be played: its frame is %d x %d pixels, more than a clip may have", url_.c_str(),
                  w, h);
        tellFailure();
        stop();
        return;
    }
    sizeTold_ = true;
    notificationCenter().post(kMediaPlayerNaturalSize, {{"width", w}, {"height", h}}, this);
}

void GtkMediaPlayer::tellFailure() {
    if (failureTold_ || stopped_) return;
    failureTold_ = true;
    if (const GError* error = gtk_media_stream_get_error(stream_.get()))
        g_message("video at %s cannot be played: %s", url_.c_str(), error->message);
    notificationCenter().post(kMediaPlayerFailed, nlohmann::json::object(), this);
}

namespace {

// GTK's media backend aborts the process when GStreamer's playback element
// is missing (a machine without the base plugins), so that is checked once
// before any stream is made and such a machine gets a card that fails.
bool canPlayMedia() {
    static const bool can = [] {
        if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
        if (!GstPtr<GstElementFactory>::adopt(gst_element_factory_find("playbin"))) {
            g_message("videos cannot be played: GStreamer's playbin element is not installed");
            return false;
        }
        return true;
    }();
    return can;
}

}  // namespace

std::shared_ptr<MediaPlayer> GtkMediaPlayers::makePlayer(const std::string& url) {
    if (!isHttpUrl(url) || !options_.loader || !canPlayMedia()) return std::make_shared<FailingMediaPlayer>(url);
    auto player = std::make_shared<GtkMediaPlayer>(url, options_.folder);
    player->fetch(*options_.loader, options_.maxClipBytes);
    return player;
}

GtkWidget* videoPlayerWidget(const std::shared_ptr<MediaPlayer>& player) {
    auto* gtkPlayer = dynamic_cast<GtkMediaPlayer*>(player.get());
    return gtkPlayer ? gtkPlayer->widget() : nullptr;
}

}  // namespace twk::platform::desktop
