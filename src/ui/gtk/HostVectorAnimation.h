#pragma once

// Vector animations in the GTK host: a JSON animation file from the
// resources, drawn by rlottie at the widget's size and played on the frame
// clock. The loading and timing rules are callable without a display.

#include <gtk/gtk.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace rlottie {
class Animation;
}

namespace twk::platform::desktop::host {

// The largest animation file read: anything bigger is not an animation the
// app ships.
inline constexpr std::uintmax_t kLargestAnimationFile = 8u << 20;
// The largest side, in device pixels, an animation frame is drawn at; a
// larger widget gets the frame scaled up.
inline constexpr int kLargestAnimationPixels = 2048;

// The file of the animation `name` in `resources`: "<name>.json". Empty when
// the name could leave the folder or is empty.
std::filesystem::path vectorAnimationFile(const std::filesystem::path& resources, const std::string& name);

// A parsed animation (shared through rlottie's model cache), or null after
// writing one console line that names the file and why: missing, too large,
// unreadable, or not an animation. Each file is reported once per process.
std::shared_ptr<rlottie::Animation> loadVectorAnimation(const std::filesystem::path& resources,
                                                        const std::string& name);

// The frame to show `elapsed` seconds after playing began: looping wraps
// around, otherwise the last frame stays. 0 for an animation without frames
// or a rate that is not positive and finite.
std::size_t vectorAnimationFrame(double elapsed, double frameRate, std::size_t totalFrames, bool loop);

// The pixel size a frame is drawn at for a widget side of `points` at
// `scale`: at least 0, at most kLargestAnimationPixels.
int vectorAnimationPixels(double points, double scale);

// The widget: draws `animation` (null: nothing) and plays it while `playing`.
GtkWidget* vectorAnimationNew();
bool isVectorAnimation(GtkWidget* widget);
void vectorAnimationSet(GtkWidget* widget, std::shared_ptr<rlottie::Animation> animation, bool loop, bool playing);
// The frame drawn last (for tests), and whether a frame is being played.
std::size_t vectorAnimationShownFrame(GtkWidget* widget);
bool vectorAnimationTicking(GtkWidget* widget);

}  // namespace twk::platform::desktop::host
