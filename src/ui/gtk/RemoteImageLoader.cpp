#include "ui/gtk/RemoteImageLoader.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/Services.h"

namespace twk::platform::desktop {

namespace {

// The size an image of `w` x `h` pixels is decoded at: its shorter side at most
// `maxSide`, its aspect ratio kept; never larger than it is.
std::pair<int, int> decodedSize(int w, int h, int maxSide) {
    const int shorter = std::min(w, h);
    if (maxSide <= 0 || shorter <= maxSide) return {w, h};
    const double s = static_cast<double>(maxSide) / shorter;
    return {std::max(1, static_cast<int>(std::lround(w * s))), std::max(1, static_cast<int>(std::lround(h * s)))};
}

struct Plan {
    ImageBounds bounds;
    int naturalWidth = 0;
    int naturalHeight = 0;
    bool refused = false;
};

// Called by the image loader once the header is read, before it allocates
// pixels: the size asked for here is the size it decodes at, and 0 x 0 makes
// it stop without allocating.
void onSizePrepared(GdkPixbufLoader* loader, int w, int h, gpointer data) {
    auto* plan = static_cast<Plan*>(data);
    plan->naturalWidth = w;
    plan->naturalHeight = h;
    if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > plan->bounds.maxPixels) {
        plan->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    const auto [dw, dh] = decodedSize(w, h, plan->bounds.maxSide);
    if (dw != w || dh != h) gdk_pixbuf_loader_set_size(loader, dw, dh);
}

struct Completion {
    RemoteImageLoader* loader;
    std::string url;
    std::shared_ptr<std::atomic<bool>> token;
    RemoteImageLoader::Done done;
    std::shared_ptr<DecodedImage> image;
    std::string error;
};

}  // namespace

DecodedImage::~DecodedImage() {
    if (pixbuf) g_object_unref(pixbuf);
}

std::unique_ptr<DecodedImage> decodeBoundedImage(const std::filesystem::path& path, const ImageBounds& bounds,
                                                 std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "the file could not be read";
        return nullptr;
    }
    Plan plan{bounds};
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &plan);
    GError* failure = nullptr;
    // Fed in pieces, so that an image that is too large stops at its header.
    std::vector<guchar> chunk(64 * 1024);
    bool writing = true;
    while (writing && !plan.refused) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
        if (n == 0) break;
        writing = gdk_pixbuf_loader_write(loader, chunk.data(), n, &failure);
    }
    std::fclose(file);
    // Closing a loader that stopped early reports that the image is incomplete:
    // the first error is the one that tells why.
    gdk_pixbuf_loader_close(loader, failure ? nullptr : &failure);
    std::unique_ptr<DecodedImage> image;
    GdkPixbuf* pixbuf = plan.refused ? nullptr : gdk_pixbuf_loader_get_pixbuf(loader);
    if (plan.refused) {
        error = "it is " + std::to_string(plan.naturalWidth) + " x " + std::to_string(plan.naturalHeight) +
                " pixels, more than the " + std::to_string(bounds.maxPixels) + " an image may have";
    } else if (!pixbuf || plan.naturalWidth <= 0) {
        error = failure ? failure->message : "it is not an image";
    } else {
        image = std::make_unique<DecodedImage>();
        image->naturalWidth = plan.naturalWidth;
        image->naturalHeight = plan.naturalHeight;
        // Formats that cannot decode at a smaller size are scaled after the
        // fact (their whole size stays within the pixel bound).
        const auto [dw, dh] = decodedSize(plan.naturalWidth, plan.naturalHeight, bounds.maxSide);
        if (gdk_pixbuf_get_width(pixbuf) > dw || gdk_pixbuf_get_height(pixbuf) > dh)
            image->pixbuf = gdk_pixbuf_scale_simple(pixbuf, dw, dh, GDK_INTERP_BILINEAR);
        else image->pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
        if (!image->pixbuf) {
            error = "it could not be scaled";
            image.reset();
        }
    }
    g_clear_error(&failure);
    g_object_unref(loader);
    return image;
}

RemoteImageLoader::RemoteImageLoader(std::shared_ptr<UrlLoader> loader, std::size_t maxBytes)
    : loader_(std::move(loader)), maxBytes_(maxBytes) {}

RemoteImageLoader::~RemoteImageLoader() {
    for (auto& [url, token] : pending_) token->store(true);
}

void RemoteImageLoader::cancel(const std::string& url) {
    auto it = pending_.find(url);
    if (it == pending_.end()) return;
    it->second->store(true);
    pending_.erase(it);
}

std::vector<std::string> RemoteImageLoader::pendingUrls() const {
    std::vector<std::string> urls;
    urls.reserve(pending_.size());
    for (const auto& [url, token] : pending_) urls.push_back(url);
    return urls;
}

void RemoteImageLoader::finished(const std::string& url, const std::shared_ptr<std::atomic<bool>>& token) {
    auto it = pending_.find(url);
    if (it != pending_.end() && it->second == token) pending_.erase(it);
}

void RemoteImageLoader::fetch(const std::string& url, ImageBounds bounds, Done done) {
    if (pending_.count(url)) return;
    auto token = std::make_shared<std::atomic<bool>>(false);
    pending_[url] = token;
    DownloadRequest request{.url = url, .maxBytes = maxBytes_, .cancelled = token};
    loader_->download(
        std::move(request), [this, url, token, bounds, done = std::move(done)](DownloadResponse response) {
            // On the URL loader's callback thread: the file is read before the
            // loader removes it, and decoded here rather than on the main loop.
            auto* c = new Completion{this, url, token, done, nullptr, {}};
            if (token->load()) {
                delete c;
                return;
            }
            if (!response.temporaryFile || response.error || response.statusCode < 200 || response.statusCode >= 300) {
                c->error = response.error ? *response.error : "HTTP status " + std::to_string(response.statusCode);
            } else {
                c->image = decodeBoundedImage(*response.temporaryFile, bounds, c->error);
            }
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                +[](gpointer data) -> gboolean {
                    auto* c = static_cast<Completion*>(data);
                    // Cancelled (or the loader gone): nothing of it is touched.
                    if (c->token->load()) return G_SOURCE_REMOVE;
                    c->loader->finished(c->url, c->token);
                    if (!c->image) platform::log("image at " + c->url + " could not be shown: " + c->error);
                    if (c->done) c->done(c->url, std::move(c->image));
                    return G_SOURCE_REMOVE;
                },
                c, +[](gpointer data) { delete static_cast<Completion*>(data); });
        });
}

}  // namespace twk::platform::desktop
