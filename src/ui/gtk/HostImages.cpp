/*
 * Builds and updates the widgets of image nodes: symbols become themed icons, while named, remote
 * and rendered images become a texture in a picture inside a layer. buildImage picks the way and
 * keeps the widgets as long as the kind of image stays the same. A named file is read at once; a
 * remote image shows an empty picture until remoteLoaded puts the texture into the records waiting
 * for its URL. The record's imageKey ties these together, and failedImages keeps what could not be
 * had from being tried again.
 */
#include "ui/gtk/HostImages.h"

#include "platform/ImageResources.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "platform/Services.h"
#include "ui/gtk/HostImpl.h"
#include "ui/gtk/HostModifiers.h"
#include "ui/gtk/NodeBuilders.h"

namespace twk::platform::desktop {

namespace hw = hostwidgets;

namespace host {

std::vector<std::pair<std::string, double>> namedImageCandidates(const std::string& name) {
    return platform::namedImageCandidates(name);
}

int symbolPixelSize(bool resizable, const ui::Frame* frame) {
    // With -1 GTK uses its own icon size. When the frame gives both sides the shorter one counts,
    // so 24 by 32 gives 24.
    if (!resizable || !frame || !(frame->width || frame->height)) return -1;
    return static_cast<int>(
        std::lround(std::min(frame->width.value_or(*frame->height), frame->height.value_or(*frame->width))));
}

void showRemoteTexture(Record& r, const RemoteImageCache::Entry& image, const ui::ImageArgs& a) {
    // Laid out at the size its file announced, whatever size it was decoded at.
    const int width = gdk_texture_get_width(image.texture);
    // The scale is decoded pixels per pixel of the file: a file 4000 wide decoded at 1000 gives
    // 0.25, and showTexture's 1000 / 0.25 lays it out 4000 wide again. An unknown natural width
    // counts as decoded at full size.
    showTexture(r, image.texture, image.naturalWidth > 0 ? static_cast<double>(width) / image.naturalWidth : 1.0, a);
}

namespace {

// The layout of an image's own layer: its size when it is not resizable, its
// ratio when it fits. A filling image is cropped to its box.
void layOutImage(Record& r, const ui::ImageArgs& a, double width, double height) {
    hw::LayerLayout settings;
    // Both are zero while there is no texture; then no size or ratio is set, which also avoids
    // dividing by zero below.
    const bool sized = width > 0 && height > 0;
    if (!a.resizable && sized) {
        settings.width = width;
        settings.height = height;
    }
    settings.fitted = a.resizable && a.contentMode == ui::ContentMode::fit;
    if (settings.fitted && sized) {
        // A 300 by 200 image gives 1.5, so its box keeps that shape when it grows or shrinks.
        settings.aspectRatio = width / height;
        settings.idealWidth = width;  // its own size when nothing bounds it
        settings.idealHeight = height;
    }
    hw::layerSetLayout(r.content, settings);
    setExpand(r.content, a.resizable, a.resizable);
    // A filling picture covers its box and can reach past it, so the overflow is cut off. It is
    // set back to visible otherwise, because the same widget may have been filling before.
    const bool fills = a.resizable && a.contentMode == ui::ContentMode::fill;
    gtk_widget_set_overflow(r.content, fills ? GTK_OVERFLOW_HIDDEN : GTK_OVERFLOW_VISIBLE);
}

}  // namespace

void showTexture(Record& r, GdkTexture* texture, double scale, const ui::ImageArgs& a) {
    GtkPicture* picture = GTK_PICTURE(r.part);
    // The picture takes its own reference, so the caller keeps the one it has. Setting is skipped
    // for the texture already shown.
    if (gtk_picture_get_paintable(picture) != GDK_PAINTABLE(texture))
        gtk_picture_set_paintable(picture, texture ? GDK_PAINTABLE(texture) : nullptr);
    if (!texture) return layOutImage(r, a, 0, 0);
    // Pixels divided by scale give the layout size: a texture 200 wide at scale 2 is laid out 100
    // wide.
    layOutImage(r, a, gdk_texture_get_width(texture) / scale, gdk_texture_get_height(texture) / scale);
}

namespace {

void buildSymbol(ContentBuild& b, const ui::ImageArgs& a) {
    Record& r = b.r;
    if (r.variant != Variant::symbolImage) b.replace(gtk_image_new(), Variant::symbolImage);
    const std::string icon = iconNameForSymbol(a.name);
    // For a symbol, imageKey holds the icon's name; for a remote image it holds the URL.
    if (r.imageKey != icon) {
        gtk_image_set_from_icon_name(GTK_IMAGE(r.content), icon.c_str());
        r.imageKey = icon;
    }
    // Outside the test above, since the frame can change while the icon stays the same.
    gtk_image_set_pixel_size(GTK_IMAGE(r.content), symbolPixelSize(a.resizable, firstModifier<ui::Frame>(r.mods)));
}

// Tells a remote image's view what became of it, after the pass that draws
// it (the view's handlers may change its state). The size told is the one the
// image's file announced, whatever size it was decoded at.
void reportRemoteLater(const ui::ImageArgs& a, const RemoteImageCache::Entry* image) {
    if (image && a.onLoaded) {
        const ui::Size pixels{static_cast<double>(image->naturalWidth), static_cast<double>(image->naturalHeight)};
        // The handler and the size are copied into the task: neither the node's arguments nor the
        // cache entry need exist any more when it runs.
        platform::mainQueue().async([done = a.onLoaded, pixels] { done(pixels); });
    } else if (!image && a.onFailed) {
        platform::mainQueue().async(a.onFailed);
    }
}

void showRemote(ContentBuild& b, const ui::ImageArgs& a) {
    GtkHost::Impl& host = b.host;
    // Only a URL new to this record is reported from here, so rebuilding a view does not tell it
    // again about the same image. One that arrives later is reported by remoteLoaded.
    const bool fresh = b.r.imageKey != a.name;
    // Set before anything is fetched, because remoteLoaded finds its records by this key. An image
    // that arrives late for the URL shown before no longer matches.
    b.r.imageKey = a.name;
    if (const RemoteImageCache::Entry* image = host.remoteImages.find(a.name)) {
        showRemoteTexture(b.r, *image, a);
        if (fresh) reportRemoteLater(a, image);
        return;
    }
    // Shown already but since dropped from the cache: the widget keeps it.
    if (!fresh && gtk_picture_get_paintable(GTK_PICTURE(b.r.part))) return;
    showTexture(b.r, nullptr, 1.0, a);  // an empty placeholder until it arrives
    if (host.failedImages.count(a.name)) {
        if (fresh) reportRemoteLater(a, nullptr);
        return;
    }
    // The callback holds the host weakly, so a load that finishes after the host is gone does
    // nothing.
    host.loader->fetch(a.name, host.remoteImageBounds(),
                       [weak = host.weak_from_this()](const std::string& url, std::shared_ptr<DecodedImage> image) {
                           if (auto self = weak.lock()) self->remoteLoaded(url, std::move(image));
                       });
}

void showRendered(ContentBuild& b, const ui::ImageArgs& a) {
    Record& r = b.r;
    const auto& image = a.image;
    const bool same = image && r.pixels && image->rgba && (r.pixels == image->rgba || *r.pixels == *image->rgba);
    if (!same) {
        GdkTexture* texture = nullptr;
        // Four bytes to a pixel: 10 by 10 needs at least 400 bytes. With less, or with no size,
        // the picture is emptied. The cast makes the product a size_t, which an int could
        // overflow.
        if (image && image->rgba && image->pixelWidth > 0 && image->pixelHeight > 0 &&
            image->rgba->size() >= static_cast<std::size_t>(image->pixelWidth) * image->pixelHeight * 4) {
            // The bytes are copied, so the texture does not depend on the node's buffer
            // afterwards.
            GBytes* bytes = g_bytes_new(image->rgba->data(), image->rgba->size());
            texture = gdk_memory_texture_new(image->pixelWidth, image->pixelHeight, GDK_MEMORY_R8G8B8A8, bytes,
                                             static_cast<gsize>(image->pixelWidth) * 4);
            g_bytes_unref(bytes);
        }
        gtk_picture_set_paintable(GTK_PICTURE(r.part), texture ? GDK_PAINTABLE(texture) : nullptr);
        // The picture has its own reference by now; this drops the one from creating the texture.
        if (texture) g_object_unref(texture);
        r.pixels = image ? image->rgba : nullptr;
    }
    // Laid out by the image's own width and height, not its pixel counts, and on each build, as
    // the content mode may have changed while the pixels did not.
    layOutImage(r, a, image ? image->width : 0, image ? image->height : 0);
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
    // Another kind of image starts with a new layer and picture. For the same kind both are kept
    // and only brought up to date below.
    if (r.variant != variant) {
        b.replace(hw::layerNew(), variant);
        r.part = gtk_picture_new();
        // Otherwise the picture would ask for at least the texture's own size and could not be
        // made smaller.
        gtk_picture_set_can_shrink(GTK_PICTURE(r.part), TRUE);
        hw::layerSetChildren(r.content, {}, r.part, {});
    }
    // Without a content mode the texture is stretched to the box, whatever its ratio.
    gtk_picture_set_content_fit(GTK_PICTURE(r.part), !a.contentMode                           ? GTK_CONTENT_FIT_FILL
                                                     : *a.contentMode == ui::ContentMode::fit ? GTK_CONTENT_FIT_CONTAIN
                                                                                              : GTK_CONTENT_FIT_COVER);
    if (variant == Variant::namedImage) {
        double scale = 1;
        GdkTexture* texture = b.host.namedTexture(a.name, scale);
        showTexture(r, texture, scale, a);
    } else if (variant == Variant::remoteImage) {
        showRemote(b, a);
    } else {
        showRendered(b, a);
    }
}

}  // namespace host

GdkTexture* GtkHost::Impl::namedTexture(const std::string& name, double& scale) {
    namespace fs = std::filesystem;
    if (name.empty() || options.resources.empty()) return nullptr;
    // Candidates are tried in the order given, and the first that exists and can be read is used.
    for (const auto& [file, s] : host::namedImageCandidates(name)) {
        const fs::path path = options.resources / file;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) continue;
        const std::string key = path.string();
        // Set before the cache is asked, since a cached texture needs its scale just as much. It
        // may therefore have changed even when null is returned in the end.
        scale = s;
        if (auto it = textures.find(key); it != textures.end()) return it->second;
        // A file that failed once is passed over for the next candidate, without reading it or
        // logging it again. failedImages holds file paths like this one, remote URLs, and names
        // under "named:".
        if (failedImages.count(key)) continue;
        GError* error = nullptr;
        GdkTexture* texture = gdk_texture_new_from_filename(key.c_str(), &error);
        if (!texture) {
            g_message("image %s could not be read: %s", key.c_str(), error ? error->message : "unknown error");
            g_clear_error(&error);
            failedImages.insert(key);
            continue;
        }
        // The cache keeps the reference from loading; callers get a borrowed pointer and must not
        // release it.
        textures[key] = texture;
        return texture;
    }
    // The insert succeeds only the first time, so a missing name is logged once. The search above
    // still runs on each call.
    if (failedImages.insert("named:" + name).second)
        g_message("no image named \"%s\" in %s", name.c_str(), options.resources.string().c_str());
    return nullptr;
}

ImageBounds GtkHost::Impl::remoteImageBounds() const {
    const Size size = runtime ? runtime->window().size : options.initialSize;
    const int scale = overlay ? std::max(1, gtk_widget_get_scale_factor(overlay)) : 1;
    ImageBounds bounds;
    // The window's longer side in device pixels: 1280 by 800 at a scale factor of 2 gives 2560.
    // Until there is a runtime the initial size stands in for the window's.
    bounds.maxSide = std::max(1, static_cast<int>(std::ceil(std::max(size.width, size.height) * scale)));
    return bounds;
}

void GtkHost::Impl::cancelUnshownImages() {
    if (!loader || loader->pendingCount() == 0) return;
    // Goes by what the records show now, so they must be up to date before this is called, or a
    // load still wanted could be cancelled.
    std::unordered_set<std::string> shownUrls;
    for (auto& [id, r] : records.all())
        if (r->variant == host::Variant::remoteImage) shownUrls.insert(r->imageKey);
    for (const std::string& url : loader->pendingUrls())
        if (!shownUrls.count(url)) loader->cancel(url);
}

void GtkHost::Impl::remoteLoaded(const std::string& url, std::shared_ptr<DecodedImage> image) {
    const host::RemoteImageCache::Entry* entry = nullptr;
    if (image) {
        GdkTexture* texture = gdk_texture_new_for_pixbuf(image->pixbuf);
        remoteImages.insert(url, texture, image->naturalWidth, image->naturalHeight);
        // From here on it is the cache's own reference that keeps the texture.
        g_object_unref(texture);
        entry = remoteImages.find(url);
    } else {
        // showRemote looks here before fetching, so a URL that failed is not asked for again.
        failedImages.insert(url);
    }
    // Handlers are gathered first and run after the loop: one of them may change state and so the
    // records being walked.
    std::vector<std::function<void()>> reports;
    for (auto& [id, r] : records.all()) {
        // Several records can show the same URL, and each gets the texture and its own report.
        if (r->variant != host::Variant::remoteImage || r->imageKey != url || !r->node) continue;
        const auto& a = r->node->args<ui::ImageArgs>();
        if (!entry) {
            if (a.onFailed) reports.push_back(a.onFailed);
            continue;
        }
        host::showRemoteTexture(*r, *entry, a);
        if (a.onLoaded) {
            const ui::Size pixels{static_cast<double>(entry->naturalWidth), static_cast<double>(entry->naturalHeight)};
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
    // A symbol not in the table shows the theme's icon for a missing image, so the gap is visible
    // and the caller needs no check.
    auto it = names.find(symbol);
    return it == names.end() ? "image-missing" : it->second;
}

}  // namespace twk::platform::desktop
