/*
 * Both the picture path and the content check replay a widget through a widget paintable into a
 * GtkSnapshot and work on the render node tree that comes out. The picture path renders that tree
 * off screen with a Cairo renderer made for the one call, and the PNG writer saves the resulting
 * texture. The content check renders nothing: it walks the tree recursively and stops at the first
 * node that counts as more than flat colour. Paintables, nodes and renderers are released before
 * each function returns, so only the texture passes to the caller.
 */
#include "ui/gtk/WidgetSnapshot.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace twk::platform::desktop {

GdkTexture* snapshotWidget(GtkWidget* widget) {
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    GtkNative* native = gtk_widget_get_native(widget);
    // The size is zero until the widget is allocated, and the native is null while it stands
    // outside a window.
    if (width <= 0 || height <= 0 || !native) return nullptr;
    // A software renderer of its own: the window's GL renderer can picture a
    // node with the pixels of another drawn before it (it keeps drawn content
    // keyed by node), which made pictures show one colour for another.
    GskRenderer* renderer = gsk_cairo_renderer_new();
    // The null surface makes this an off-screen renderer. GSK wants a realised renderer to be
    // unrealised before its last reference goes, so the later exits do both, while this one has
    // only the reference to drop.
    if (!gsk_renderer_realize(renderer, nullptr, nullptr)) {
        g_object_unref(renderer);
        return nullptr;
    }
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    // This call consumes the snapshot, so no unref follows; it gives null when the widget drew
    // nothing.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) {
        gsk_renderer_unrealize(renderer);
        g_object_unref(renderer);
        return nullptr;
    }
    // Without a viewport GSK would use the node's own bounds, and anything drawn outside the
    // widget, such as a shadow, would change the texture's size.
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
    return texture;
}

bool saveWidgetPng(GtkWidget* widget, const std::string& path) {
    GdkTexture* texture = snapshotWidget(widget);
    if (!texture) return false;
    const bool saved = gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    return saved;
}

namespace {

// Whether a drawn surface holds more than one colour. An engine that repaints
// for a new size fills its surface with the page's background first.
bool varied(cairo_surface_t* surface) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return true;  // cannot tell
    // Pending drawing has to reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (!data || width <= 0 || height <= 0 || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24))
        return true;
    // RGB24 leaves the top byte of a pixel undefined, so it is masked out: 0xFF102030 and
    // 0x00102030 both compare as 0x00102030. With ARGB32 a difference in alpha alone counts as a
    // second colour.
    const std::uint32_t mask = format == CAIRO_FORMAT_RGB24 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    std::uint32_t first = 0;
    std::memcpy(&first, data, 4);
    first &= mask;
    for (int y = 0; y < height; ++y) {
        // Rows lie `stride` bytes apart, which can be more than width * 4.
        const unsigned char* row = data + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, row + static_cast<std::size_t>(x) * 4, 4);
            if ((pixel & mask) != first) return true;
        }
    }
    return false;
}

// `size`: the drawing widget's; a surface drawn for another size (an engine's
// last picture from before its widget moved) is not counted.
bool holdsContent(GskRenderNode* node, const graphene_size_t& size) {
    if (!node) return false;
    switch (gsk_render_node_get_node_type(node)) {
        case GSK_CAIRO_NODE: {
            graphene_rect_t bounds;
            gsk_render_node_get_bounds(node, &bounds);
            // Differences below one unit pass as rounding: for a widget 300 wide, a surface of
            // 300.5 is examined and one of 301 is not.
            if (std::abs(bounds.size.width - size.width) >= 1 || std::abs(bounds.size.height - size.height) >= 1)
                return false;
            return varied(gsk_cairo_node_get_surface(node));
        }
        case GSK_COLOR_NODE: return false;
        case GSK_CONTAINER_NODE:
            for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
                if (holdsContent(gsk_container_node_get_child(node, i), size)) return true;
            return false;
        case GSK_TRANSFORM_NODE: return holdsContent(gsk_transform_node_get_child(node), size);
        case GSK_CLIP_NODE: return holdsContent(gsk_clip_node_get_child(node), size);
        case GSK_ROUNDED_CLIP_NODE: return holdsContent(gsk_rounded_clip_node_get_child(node), size);
        case GSK_OPACITY_NODE:
            // A fully transparent subtree shows nothing, whatever it holds.
            return gsk_opacity_node_get_opacity(node) > 0 && holdsContent(gsk_opacity_node_get_child(node), size);
        // Kinds not listed, such as text and textures, count as content without a look inside.
        default: return true;
    }
}

}  // namespace

bool drawsContent(GtkWidget* widget) {
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    if (width <= 0 || height <= 0 || !gtk_widget_get_mapped(widget)) return false;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    // A null node, from a widget that drew nothing, comes back as false.
    const bool drawn = holdsContent(node, GRAPHENE_SIZE_INIT(static_cast<float>(width), static_cast<float>(height)));
    if (node) gsk_render_node_unref(node);
    return drawn;
}

}  // namespace twk::platform::desktop
