#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/UrlLoader.h"

namespace twk::platform::desktop {

// The most pixels a remote image may have, read from its header before any
// pixel is decoded (about 4096 x 4096, 64 MiB at four bytes a pixel). Far past
// any picture a card or an inbox row shows; a file of a few hundred kilobytes
// can announce a thousand times more, which decoded whole would take
// gigabytes and stall the app for a minute.
inline constexpr std::uint64_t kMaxRemoteImagePixels = 16ull * 1024 * 1024;

// A decoded remote image: its pixels, at most as large as they are drawn, and
// the size its file announced.
struct DecodedImage {
    GdkPixbuf* pixbuf = nullptr;  // owned
    int naturalWidth = 0;
    int naturalHeight = 0;
    DecodedImage() = default;
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;
    ~DecodedImage();
};

// The largest an image is drawn at, in device pixels: the window's longer side
// times its scale. An image is scaled down (keeping its aspect ratio) so that
// its shorter side is at most this: enough to cover any area of the window,
// cropped or not, at full sharpness.
struct ImageBounds {
    int maxSide = 4096;
    std::uint64_t maxPixels = kMaxRemoteImagePixels;
};

// Decodes the image file at `path` within `bounds`: its size is read from its
// header first, and a file that announces more than `bounds.maxPixels` (or no
// size at all) is refused without decoding a pixel. `error` says why when the
// result is null. Safe on any thread.
std::unique_ptr<DecodedImage> decodeBoundedImage(const std::filesystem::path& path, const ImageBounds& bounds,
                                                 std::string& error);

// Fetches images through the app's URL loader (one HTTP client with bounded
// transfers, no thread of its own) and decodes them on the loader's callback
// thread within their bounds, so the main loop never decodes. The result is
// handed back on the GLib main context. `cancel` and going away cancel what is
// pending: a transfer in flight stops and its completion is dropped.
class RemoteImageLoader {
public:
    // `image` is null when the image could not be had (bad URL, other scheme,
    // network error, HTTP status other than 2xx, a body over the bound, a file
    // that is not an image or is too large to decode).
    using Done = std::function<void(const std::string& url, std::shared_ptr<DecodedImage> image)>;

    // No image the app shows comes near this; a server that sends more is
    // refused rather than held.
    static constexpr std::size_t kMaxImageBytes = 16 * 1024 * 1024;

    explicit RemoteImageLoader(std::shared_ptr<UrlLoader> loader, std::size_t maxBytes = kMaxImageBytes);
    ~RemoteImageLoader();
    RemoteImageLoader(const RemoteImageLoader&) = delete;
    RemoteImageLoader& operator=(const RemoteImageLoader&) = delete;

    // One fetch per URL at a time: a URL already pending is not fetched again
    // (its first `done` is the one called).
    void fetch(const std::string& url, ImageBounds bounds, Done done);
    // Stops fetching `url`; its `done` is not called.
    void cancel(const std::string& url);
    std::size_t pendingCount() const { return pending_.size(); }
    std::vector<std::string> pendingUrls() const;

private:
    // On the main context, for a fetch not cancelled (so this loader lives).
    void finished(const std::string& url, const std::shared_ptr<std::atomic<bool>>& token);

    std::shared_ptr<UrlLoader> loader_;
    std::size_t maxBytes_;
    // What is being fetched, with the flag that cancels it (main thread only).
    std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> pending_;
};

}  // namespace twk::platform::desktop
