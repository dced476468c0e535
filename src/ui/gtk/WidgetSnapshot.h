#pragma once

#include <gtk/gtk.h>

#include <string>

namespace twk::platform::desktop {

// Renders what `widget` shows now (it must be in a realised window and
// allocated) into a texture of its size; null when it has no size yet. The
// caller owns the texture.
GdkTexture* snapshotWidget(GtkWidget* widget);
// The same, written as a PNG file; false when nothing could be drawn or written.
bool saveWidgetPng(GtkWidget* widget, const std::string& path);
// Whether `widget` drew content in the window's last frame: a render node
// that holds more than containers, transforms, clips, opacity and flat
// colours (a drawn surface of a single colour counts as flat). False when it
// has asked to be drawn again since (GTK drops the node then). A web view
// draws nothing until its engine has painted for the place it is in, and
// then its page's background alone for a moment.
bool drawsContent(GtkWidget* widget);

}  // namespace twk::platform::desktop
