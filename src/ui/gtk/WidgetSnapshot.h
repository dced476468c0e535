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

}  // namespace twk::platform::desktop
