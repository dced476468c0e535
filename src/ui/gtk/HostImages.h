#pragma once

// How the GTK host shows images: named images from the resources folder,
// remote images fetched once per URL, rendered pixels, and system symbols as
// icons of the desktop's theme (iconNameForSymbol, in GtkHost.h). Where a
// named image is looked for and how large a symbol is drawn are pure:
// callable without a display.

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/Node.h"
#include "ui/gtk/RemoteImageCache.h"
#include "ui/gtk/WidgetRecords.h"

namespace twk::platform::desktop::host {

// The files a named image may be, in the order they are tried, each with the
// scale of its pixels: "name@3x" and "name@2x" as PNG or JPEG, then "name"
// as PNG, JPEG, SVG, WebP or GIF, then "name" itself.
std::vector<std::pair<std::string, double>> namedImageCandidates(const std::string& name);

// The pixel size of a system symbol: a resizable one takes the smaller side
// of its frame (either side when only one is set); otherwise -1, the size of
// its font (through the CSS icon size).
int symbolPixelSize(bool resizable, const ui::Frame* frame);

// Shows `texture` (null: nothing yet) in an image's picture, at its pixels
// divided by `scale` unless the image is resizable. A resizable image that
// fits keeps the texture's ratio in its layout (letterboxed by the layer
// around it); one that fills covers its box and is cropped to it.
void showTexture(Record& r, GdkTexture* texture, double scale, const ui::ImageArgs& a);
// Shows a remote image, laid out at the size its file announced.
void showRemoteTexture(Record& r, const RemoteImageCache::Entry& image, const ui::ImageArgs& a);

}  // namespace twk::platform::desktop::host
