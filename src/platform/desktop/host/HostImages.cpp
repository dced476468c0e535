/*
 * Builds the GTK widgets for image nodes from four sources: icon-theme symbols, files in the
 * resource folder, remote URLs and raw RGBA pixels. buildImage picks the path; a symbol becomes a
 * GtkImage, while the other three share a GtkPicture inside a layer widget. Textures from files
 * and URLs are kept in the host's textures map, keyed by path or URL, with failures remembered in
 * failedImages and URLs in flight in pendingImages. A remote image not yet cached is drawn empty,
 * and remoteLoaded later fills in the records that still show that URL.
 */
#include "platform/desktop/host/HostImages.h"

#include "platform/ImageResources.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "platform/Services.h"
#include "platform/desktop/host/HostImpl.h"
#include "platform/desktop/host/HostModifiers.h"
#include "platform/desktop/host/NodeBuilders.h"

namespace twk::platform::desktop {

namespace hw = hostwidgets;

namespace host {

std::vector<std::pair<std::string, double>> namedImageCandidates(const std::string& name) {
    return platform::namedImageCandidates(name);
}

// A result of -1 makes GtkImage fall back to its own icon size. Symbols are square, so the shorter
// side of the frame decides: 40 by 24 gives 24.
int symbolPixelSize(bool resizable, const ui::Frame* frame) {
    if (!resizable || !frame || !(frame->width || frame->height)) return -1;
    return static_cast<int>(
        std::lround(std::min(frame->width.value_or(*frame->height), frame->height.value_or(*frame->width))));
}

// The texture stays owned by the caller, as the picture takes its own reference. A null texture
// empties the picture.
void showTexture(Record& r, GdkTexture* texture, double scale, bool resizable) {
    GtkPicture* picture = GTK_PICTURE(r.part);
    if (gtk_picture_get_paintable(picture) != GDK_PAINTABLE(texture))
        gtk_picture_set_paintable(picture, texture ? GDK_PAINTABLE(texture) : nullptr);
    hw::LayerLayout settings;
    // A fixed-size image is laid out at its pixel size divided by scale, so 200 pixels at scale 2
    // take 100 units. A resizable or absent one keeps the default layout, which also clears a size
    // set by an earlier pass.
    if (!resizable && texture) {
        settings.width = gdk_texture_get_width(texture) / scale;
        settings.height = gdk_texture_get_height(texture) / scale;
    }
    hw::layerSetLayout(r.content, settings);
    setExpand(r.content, resizable, resizable);
}

namespace {

void buildSymbol(ContentBuild& b, const ui::ImageArgs& a) {
    Record& r = b.r;
    if (r.variant != Variant::symbolImage) b.replace(gtk_image_new(), Variant::symbolImage);
    const std::string icon = iconNameForSymbol(a.name);
    if (r.imageKey != icon) {
        gtk_image_set_from_icon_name(GTK_IMAGE(r.content), icon.c_str());
        r.imageKey = icon;
    }
    // Set on each pass, even when the icon is unchanged, because the frame or the resizable flag
    // may have changed alone.
    gtk_image_set_pixel_size(GTK_IMAGE(r.content), symbolPixelSize(a.resizable, firstModifier<ui::Frame>(r.mods)));
}

// Tells a remote image's view what became of it, after the pass that draws
// it (the view's handlers may change its state).
void reportRemoteLater(const ui::ImageArgs& a, GdkTexture* texture) {
    if (texture && a.onLoaded) {
        const ui::Size pixels{static_cast<double>(gdk_texture_get_width(texture)),
                              static_cast<double>(gdk_texture_get_height(texture))};
        // The handler is copied and the size measured now, so the queued call depends on neither
        // the node's arguments nor the texture still existing.
        platform::mainQueue().async([done = a.onLoaded, pixels] { done(pixels); });
    } else if (!texture && a.onFailed) {
        platform::mainQueue().async(a.onFailed);
    }
}

void showRemote(ContentBuild& b, const ui::ImageArgs& a) {
    GtkHost::Impl& host = b.host;
    // Must be read before imageKey is overwritten. It limits reports to the pass where this record
    // takes up a new URL, so redrawing the same image does not call the handlers again.
    const bool fresh = b.r.imageKey != a.name;
    b.r.imageKey = a.name;
    auto it = host.textures.find(a.name);
    if (it != host.textures.end()) {
        showTexture(b.r, it->second, 1.0, a.resizable);
        if (fresh) reportRemoteLater(a, it->second);
        return;
    }
    showTexture(b.r, nullptr, 1.0, a.resizable);  // an empty placeholder until it arrives
    if (fresh && host.failedImages.count(a.name)) reportRemoteLater(a, nullptr);
    // The insert succeeds only for the first record asking for a URL; later ones wait for the same
    // fetch and are served together by remoteLoaded. A URL that has failed is not requested again.
    if (!host.failedImages.count(a.name) && host.pendingImages.insert(a.name).second) {
        // The loader may deliver after the host is gone, so the callback holds only a weak pointer
        // and then does nothing.
        host.loader->fetch(a.name,
                           [weak = host.weak_from_this()](const std::string& url, std::optional<std::string> bytes) {
                               if (auto self = weak.lock()) self->remoteLoaded(url, std::move(bytes));
                           });
    }
}

void showRendered(ContentBuild& b, const ui::ImageArgs& a) {
    Record& r = b.r;
    const auto& image = a.image;
    // Comparing the pointers first avoids a byte-by-byte comparison when the buffer is the same
    // object; a new buffer with equal content also keeps the current texture.
    const bool same = image && r.pixels && image->rgba && (r.pixels == image->rgba || *r.pixels == *image->rgba);
    if (!same) {
        GdkTexture* texture = nullptr;
        // The buffer must hold four bytes per pixel, so 100 by 50 needs at least 20000. The cast
        // comes first so that the product is computed in size_t rather than int. Anything shorter
        // leaves the picture empty.
        if (image && image->rgba && image->pixelWidth > 0 && image->pixelHeight > 0 &&
            image->rgba->size() >= static_cast<std::size_t>(image->pixelWidth) * image->pixelHeight * 4) {
            // g_bytes_new copies the pixels, so the texture does not depend on the image's buffer
            // afterwards.
            GBytes* bytes = g_bytes_new(image->rgba->data(), image->rgba->size());
            texture = gdk_memory_texture_new(image->pixelWidth, image->pixelHeight, GDK_MEMORY_R8G8B8A8, bytes,
                                             static_cast<gsize>(image->pixelWidth) * 4);
            g_bytes_unref(bytes);
        }
        gtk_picture_set_paintable(GTK_PICTURE(r.part), texture ? GDK_PAINTABLE(texture) : nullptr);
        // The picture holds its own reference, and unlike named and remote textures this one is
        // not cached, so ours is dropped here.
        if (texture) g_object_unref(texture);
        r.pixels = image ? image->rgba : nullptr;
    }
    // Done even when the pixels are unchanged, since the display size or resizable flag can
    // differ. The size comes from width and height, not from the pixel dimensions.
    hw::LayerLayout settings;
    if (!a.resizable && image && image->width > 0 && image->height > 0) {
        settings.width = image->width;
        settings.height = image->height;
    }
    hw::layerSetLayout(r.content, settings);
    setExpand(r.content, a.resizable, a.resizable);
}

}  // namespace

void buildImage(ContentBuild& b) {
    Record& r = b.r;
    const auto& a = b.node().args<ui::ImageArgs>();
    if (a.source == ui::ImageSource::systemSymbol) {
        buildSymbol(b, a);
        return;
    }
    const Variant variant = a.source == ui::ImageSource::named    ? Variant::namedImage
                            : a.source == ui::ImageSource::remote ? Variant::remoteImage
                                                                  : Variant::renderedImage;
    // The widgets are rebuilt only when the kind of source changes. The show functions below rely
    // on r.part being the picture created here.
    if (r.variant != variant) {
        b.replace(hw::layerNew(), variant);
        r.part = gtk_picture_new();
        gtk_picture_set_can_shrink(GTK_PICTURE(r.part), TRUE);
        hw::layerSetChildren(r.content, {}, r.part, {});
    }
    // Without a content mode the image is stretched to its box, ignoring its proportions; fit
    // keeps them and leaves space, fill keeps them and crops.
    gtk_picture_set_content_fit(GTK_PICTURE(r.part), !a.contentMode                           ? GTK_CONTENT_FIT_FILL
                                                     : *a.contentMode == ui::ContentMode::fit ? GTK_CONTENT_FIT_CONTAIN
                                                                                              : GTK_CONTENT_FIT_COVER);
    if (variant == Variant::namedImage) {
        double scale = 1;
        GdkTexture* texture = b.host.namedTexture(a.name, scale);
        showTexture(r, texture, scale, a.resizable);
    } else if (variant == Variant::remoteImage) {
        showRemote(b, a);
    } else {
        showRendered(b, a);
    }
}

}  // namespace host

// Returns the first candidate that exists and decodes, and sets scale to that candidate's value.
// The textures map owns the result, so callers must not unref it. Null means nothing usable was
// found.
GdkTexture* GtkHost::Impl::namedTexture(const std::string& name, double& scale) {
    namespace fs = std::filesystem;
    if (name.empty() || options.resources.empty()) return nullptr;
    for (const auto& [file, s] : host::namedImageCandidates(name)) {
        const fs::path path = options.resources / file;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) continue;
        const std::string key = path.string();
        scale = s;
        if (auto it = textures.find(key); it != textures.end()) return it->second;
        // A file that failed to decode is neither read nor logged again; the next candidate gets
        // its turn.
        if (failedImages.count(key)) continue;
        GError* error = nullptr;
        GdkTexture* texture = gdk_texture_new_from_filename(key.c_str(), &error);
        if (!texture) {
            g_message("image %s could not be read: %s", key.c_str(), error ? error->message : "unknown error");
            g_clear_error(&error);
            failedImages.insert(key);
            continue;
        }
        textures[key] = texture;
        return texture;
    }
    // The prefix keeps names apart from the paths and URLs in the same set. This entry only limits
    // the message to once per name: the lookup above ignores it, so a file added later is still
    // found.
    if (failedImages.insert("named:" + name).second)
        g_message("no image named \"%s\" in %s", name.c_str(), options.resources.string().c_str());
    return nullptr;
}

// Runs once per fetch, with no bytes when the transfer failed. Undecodable bytes count as a
// failure too.
void GtkHost::Impl::remoteLoaded(const std::string& url, std::optional<std::string> bytes) {
    pendingImages.erase(url);
    GdkTexture* texture = nullptr;
    if (bytes) {
        GBytes* data = g_bytes_new(bytes->data(), bytes->size());
        GError* error = nullptr;
        texture = gdk_texture_new_from_bytes(data, &error);
        g_bytes_unref(data);
        if (!texture) {
            g_message("image at %s could not be decoded: %s", url.c_str(), error ? error->message : "unknown error");
            g_clear_error(&error);
        }
    }
    // The map takes over the reference from decoding, which is why there is no unref here.
    if (texture) textures[url] = texture;
    else failedImages.insert(url);
    // Handlers are collected and run after the loop, because they may change view state and must
    // not disturb the records while these are being walked.
    std::vector<std::function<void()>> reports;
    for (auto& [id, r] : records.all()) {
        // A record may have moved on to another URL or kind of image during the transfer; the key
        // comparison keeps a late result from overwriting it.
        if (r->variant != host::Variant::remoteImage || r->imageKey != url || !r->node) continue;
        const auto& a = r->node->args<ui::ImageArgs>();
        if (!texture) {
            if (a.onFailed) reports.push_back(a.onFailed);
            continue;
        }
        host::showTexture(*r, texture, 1.0, a.resizable);
        if (a.onLoaded) {
            const ui::Size pixels{static_cast<double>(gdk_texture_get_width(texture)),
                                  static_cast<double>(gdk_texture_get_height(texture))};
            reports.push_back([done = a.onLoaded, pixels] { done(pixels); });
        }
    }
    for (auto& report : reports) report();
}

// ---- Symbols ---------------------------------------------------------------

std::string iconNameForSymbol(const std::string& symbol) {
    static const std::map<std::string, std::string> names = {
        {"xmark", "window-close-symbolic"},
        {"xmark.circle", "window-close-symbolic"},
        {"xmark.circle.fill", "window-close-symbolic"},
        {"chevron.left", "go-previous-symbolic"},
        {"chevron.right", "go-next-symbolic"},
        {"chevron.up", "go-up-symbolic"},
        {"chevron.down", "go-down-symbolic"},
        {"arrow.left", "go-previous-symbolic"},
        {"arrow.right", "go-next-symbolic"},
        {"arrow.clockwise", "view-refresh-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"plus", "list-add-symbolic"},
        {"minus", "list-remove-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"gear", "emblem-system-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"house", "go-home-symbolic"},
        {"magnifyingglass", "system-search-symbolic"},
        {"bell", "preferences-system-notifications-symbolic"},
        {"square.and.arrow.up", "send-to-symbolic"},
        {"square.and.arrow.down", "document-save-symbolic"},
        {"arrow.down.circle", "folder-download-symbolic"},
        {"doc", "text-x-generic-symbolic"},
        {"folder", "folder-symbolic"},
        {"ellipsis", "view-more-symbolic"},
        {"info.circle", "dialog-information-symbolic"},
        {"exclamationmark.triangle", "dialog-warning-symbolic"},
        {"wifi.slash", "network-wireless-offline-symbolic"},
        {"wifi", "network-wireless-symbolic"},
        {"person", "avatar-default-symbolic"},
        {"lock", "system-lock-screen-symbolic"},
    };
    // Symbols without an entry show the theme's "image-missing" icon instead of an empty space.
    auto it = names.find(symbol);
    return it == names.end() ? "image-missing" : it->second;
}

}  // namespace twk::platform::desktop
