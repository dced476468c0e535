#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop {

GdkTexture* snapshotWidget(GtkWidget* widget) {
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    GtkNative* native = gtk_widget_get_native(widget);
    if (width <= 0 || height <= 0 || !native) return nullptr;
    // A software renderer of its own: the window's GL renderer can picture a
    // node with the pixels of another drawn before it (it keeps drawn content
    // keyed by node), which made pictures show one colour for another.
    GskRenderer* renderer = gsk_cairo_renderer_new();
    if (!gsk_renderer_realize(renderer, nullptr, nullptr)) {
        g_object_unref(renderer);
        return nullptr;
    }
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node) {
        gsk_renderer_unrealize(renderer);
        g_object_unref(renderer);
        return nullptr;
    }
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

}  // namespace twk::platform::desktop
