/*
 * Loads JSON animations by resource name and plays them in a small custom GTK widget. A build step
 * turns the node's name into a checked file path and a parsed animation, then hands it to the
 * widget with the loop and play flags. From there the frame clock drives it: each tick turns
 * elapsed time into a frame number and asks for a redraw when that number changes, and the
 * snapshot renders the frame into a texture kept until frame or size changes. All play state sits
 * in one heap object that lives as long as the widget.
 */
#include "ui/gtk/HostVectorAnimation.h"

#include <rlottie.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "platform/Services.h"
#include "ui/gtk/HostImpl.h"
#include "ui/gtk/HostLayout.h"
#include "ui/gtk/NodeBuilders.h"

namespace twk::platform::desktop::host {

namespace fs = std::filesystem;

fs::path vectorAnimationFile(const fs::path& resources, const std::string& name) {
    // A resource name, never a path: no folders, no way up, no hidden files.
    if (name.empty() || name.front() == '.' || name.find_first_of("/\\") != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    // The suffix is appended to the name as text, so "a.b" becomes "a.b.json" and a dot inside the
    // name is kept.
    return resources / (name + ".json");
}

namespace {

// Main thread only: the files already reported, so a screen that shows the
// loader on every page load reports a missing file once.
bool firstReport(const std::string& key) {
    static std::set<std::string> reported;
    return reported.insert(key).second;
}

void report(const std::string& key, const std::string& line) {
    if (firstReport(key)) platform::log(line);
}

}  // namespace

std::shared_ptr<rlottie::Animation> loadVectorAnimation(const fs::path& resources, const std::string& name) {
    const std::string label = "Vector animation \"" + name + "\"";
    const fs::path file = vectorAnimationFile(resources, name);
    if (file.empty()) {
        // The prefix keeps refused names apart from the file paths used as keys below, so neither
        // can silence the other's report.
        report("name:" + name, label + " not loaded: not a resource name");
        return nullptr;
    }
    const std::string path = file.string();
    std::error_code ec;
    // With an empty resources folder the path would be relative and looked up in the working
    // directory, so it counts as not found. The error_code overload keeps a failed lookup from
    // throwing.
    if (resources.empty() || !fs::is_regular_file(file, ec)) {
        report(path, label + " not found: " + path);
        return nullptr;
    }
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kLargestAnimationFile) {
        report(path, label + " not loaded: " + path + " is larger than 8 MiB");
        return nullptr;
    }
    // rlottie keeps parsed models by path, so a loader shown again does not
    // read the file anew.
    std::unique_ptr<rlottie::Animation> animation = rlottie::Animation::loadFromFile(path, true);
    if (!animation || animation->totalFrame() == 0) {
        report(path, label + " not loaded: " + path + " is not a valid animation");
        return nullptr;
    }
    return std::shared_ptr<rlottie::Animation>(std::move(animation));
}

std::size_t vectorAnimationFrame(double elapsed, double frameRate, std::size_t totalFrames, bool loop) {
    // The negated comparisons also catch NaN, which fails every ordering test; without them it
    // would reach the cast to an integer below.
    if (totalFrames == 0 || !(frameRate > 0) || !std::isfinite(frameRate) || !(elapsed > 0)) return 0;
    const double frames = static_cast<double>(totalFrames);
    // At 30 frames per second and 60 frames in total, 2.5 seconds give 75: looping shows frame 15,
    // playing once stays at 59. The product can still overflow to infinity, which the next line
    // handles before fmod or the cast sees it.
    double at = std::floor(elapsed * frameRate);
    if (!std::isfinite(at)) return loop ? 0 : totalFrames - 1;
    if (loop) return static_cast<std::size_t>(std::fmod(at, frames));
    return static_cast<std::size_t>(std::min(at, frames - 1));
}

int vectorAnimationPixels(double points, double scale) {
    // Rounds up so a fractional side is fully covered: 100.2 points at scale 2 give 201 pixels,
    // while 1500 points at scale 2 are cut from 3000 to 2048. NaN gives 0.
    const double px = std::ceil(points * scale);
    if (!(px > 0)) return 0;
    return static_cast<int>(std::min(px, static_cast<double>(kLargestAnimationPixels)));
}

// ---- The widget -------------------------------------------------------------

namespace {

// `frame` is the frame that is due and `textureFrame` the one held in `texture`; they differ
// between a tick and the redraw it asks for.
struct Player {
    std::shared_ptr<rlottie::Animation> animation;
    bool loop = true;
    bool playing = true;
    std::optional<gint64> start;  // frame time of the first frame played
    std::size_t frame = 0;
    guint tick = 0;
    GdkTexture* texture = nullptr;  // the last frame drawn
    int textureWidth = 0, textureHeight = 0;
    std::size_t textureFrame = 0;
};

}  // namespace

}  // namespace twk::platform::desktop::host

using twk::platform::desktop::host::Player;

// GObject casts between this struct and its parent by address, so parent_instance has to stay
// first. The player is a pointer because GObject hands out zeroed memory and runs no C++
// constructors for the members.
struct TwkVectorAnimation {
    GtkWidget parent_instance;
    Player* player;
};
struct TwkVectorAnimationClass {
    GtkWidgetClass parent_class;
};

// The macro declares the class_init and init functions in the global namespace, so their
// definitions at the end have to stay outside the host namespace.
G_DEFINE_TYPE(TwkVectorAnimation, twk_vector_animation, GTK_TYPE_WIDGET)

namespace twk::platform::desktop::host {

namespace {

Player& playerOf(GtkWidget* w) { return *reinterpret_cast<TwkVectorAnimation*>(w)->player; }

void dropTexture(Player& p) {
    if (p.texture) g_object_unref(std::exchange(p.texture, nullptr));
}

GdkTexture* renderFrame(rlottie::Animation& animation, std::size_t frame, int width, int height) {
    const auto stride = static_cast<std::size_t>(width) * 4;
    auto* pixels = static_cast<std::uint32_t*>(g_malloc0(stride * static_cast<std::size_t>(height)));
    // Premultiplied ARGB32 in native order: the memory layout GDK calls
    // its default format on this machine's byte order.
    animation.renderSync(
        frame, rlottie::Surface(pixels, static_cast<std::size_t>(width), static_cast<std::size_t>(height), stride));
    // The bytes take over the pixel buffer and release it with g_free, which is why it comes from
    // g_malloc0. The texture holds its own reference, so the local one can go.
    GBytes* bytes = g_bytes_new_take(pixels, stride * static_cast<std::size_t>(height));
    GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, stride);
    g_bytes_unref(bytes);
    return texture;
}

gboolean playTick(GtkWidget* w, GdkFrameClock* clock, gpointer) {
    Player& p = playerOf(w);
    if (!p.animation || !p.playing) {
        // Returning G_SOURCE_REMOVE ends the callback, so the id is cleared with it; a stale id
        // would make vectorAnimationSet believe a tick is still running.
        p.tick = 0;
        return G_SOURCE_REMOVE;
    }
    const gint64 now = gdk_frame_clock_get_frame_time(clock);
    // Time counts from the first tick and not from the call that started playback, so a widget
    // shown later still begins at its first frame.
    if (!p.start) p.start = now;
    const double elapsed = static_cast<double>(now - *p.start) / G_USEC_PER_SEC;
    const std::size_t frames = p.animation->totalFrame();
    const std::size_t frame = vectorAnimationFrame(elapsed, p.animation->frameRate(), frames, p.loop);
    if (frame != p.frame) {
        p.frame = frame;
        gtk_widget_queue_draw(w);
    }
    if (!p.loop && frame + 1 >= frames) {
        p.tick = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void snapshotAnimation(GtkWidget* widget, GtkSnapshot* snapshot) {
    Player& p = playerOf(widget);
    const int w = gtk_widget_get_width(widget);
    const int h = gtk_widget_get_height(widget);
    if (!p.animation || w <= 0 || h <= 0) return;
    const double scale = gtk_widget_get_scale_factor(widget);
    const int pw = vectorAnimationPixels(w, scale);
    const int ph = vectorAnimationPixels(h, scale);
    if (pw <= 0 || ph <= 0) return;
    // A redraw for other reasons, such as a parent repainting, reuses the texture; only a new
    // frame or pixel size renders again.
    if (!p.texture || p.textureWidth != pw || p.textureHeight != ph || p.textureFrame != p.frame) {
        dropTexture(p);
        p.texture = renderFrame(*p.animation, p.frame, pw, ph);
        p.textureWidth = pw;
        p.textureHeight = ph;
        p.textureFrame = p.frame;
    }
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
    gtk_snapshot_append_texture(snapshot, p.texture, &bounds);
}

void measureAnimation(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimumBaseline,
                      int* naturalBaseline) {
    // The frame around it decides its size.
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
}

void finalizeAnimation(GObject* object) {
    Player* p = reinterpret_cast<TwkVectorAnimation*>(object)->player;
    dropTexture(*p);
    delete p;
    G_OBJECT_CLASS(twk_vector_animation_parent_class)->finalize(object);
}

}  // namespace

GtkWidget* vectorAnimationNew() { return GTK_WIDGET(g_object_new(twk_vector_animation_get_type(), nullptr)); }

bool isVectorAnimation(GtkWidget* widget) {
    return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, twk_vector_animation_get_type());
}

void vectorAnimationSet(GtkWidget* widget, std::shared_ptr<rlottie::Animation> animation, bool loop, bool playing) {
    Player& p = playerOf(widget);
    // Compares pointers, so passing the same animation again leaves playback running where it is.
    if (p.animation != animation) {
        p.animation = std::move(animation);
        p.start.reset();
        p.frame = 0;
        dropTexture(p);
        gtk_widget_queue_draw(widget);
    }
    if (p.loop != loop) p.start.reset();
    p.loop = loop;
    // Pausing forgets the start time but leaves the current frame on screen; playing again then
    // counts from zero.
    if (p.playing && !playing) p.start.reset();
    p.playing = playing;
    const bool wanted = p.animation && p.playing && p.animation->totalFrame() > 1;
    // A finished one-shot animation has no tick, so a repeated call adds one here. Its start time
    // is still set, so that tick finds the last frame again and ends itself.
    if (wanted && !p.tick) p.tick = gtk_widget_add_tick_callback(widget, playTick, nullptr, nullptr);
    if (!wanted && p.tick) gtk_widget_remove_tick_callback(widget, std::exchange(p.tick, 0u));
}

std::size_t vectorAnimationShownFrame(GtkWidget* widget) { return playerOf(widget).textureFrame; }
bool vectorAnimationTicking(GtkWidget* widget) { return playerOf(widget).tick != 0; }

void buildVectorAnimation(ContentBuild& b) {
    Record& r = b.r;
    const auto& a = b.node().args<ui::VectorAnimationArgs>();
    const bool fresh = !r.content || !isVectorAnimation(r.content);
    if (fresh) b.replace(vectorAnimationNew(), Variant::none);
    std::shared_ptr<rlottie::Animation> animation;
    // A fresh widget holds no animation and has to load even when the key matches. Otherwise the
    // current pointer is passed on, so a rebuild does not restart playback, and a name that failed
    // is not tried again until it changes.
    if (fresh || r.imageKey != a.name) {
        r.imageKey = a.name;
        animation = loadVectorAnimation(b.host.options.resources, a.name);
    } else {
        animation = playerOf(r.content).animation;
    }
    vectorAnimationSet(r.content, std::move(animation), a.loop, a.playing);
    setExpand(r.content, true, true);
}

}  // namespace twk::platform::desktop::host

void twk_vector_animation_class_init(TwkVectorAnimationClass* klass) {
    GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->snapshot = twk::platform::desktop::host::snapshotAnimation;
    widgetClass->measure = twk::platform::desktop::host::measureAnimation;
    G_OBJECT_CLASS(klass)->finalize = twk::platform::desktop::host::finalizeAnimation;
    gtk_widget_class_set_css_name(widgetClass, "twk-vector-animation");
}

// Pairs with the delete in finalizeAnimation.
void twk_vector_animation_init(TwkVectorAnimation* self) { self->player = new twk::platform::desktop::host::Player(); }
