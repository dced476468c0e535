#pragma once

// The few widget types the GTK view host needs beyond GTK's own: a layer that
// gives a view its frame, safe-area extension, offset and rotation and holds
// its background and overlay views; a box that lets pointer events through
// its empty area; and a shape drawn with cairo.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/values/Color.h"
#include "ui/Values.h"

namespace twk::platform::desktop::hostwidgets {

// What a layer with ignored safe-area edges measures against: the widget
// whose origin is the window's, and the safe-area insets inside it.
struct SafeArea {
    GtkWidget* root = nullptr;
    EdgeInsets insets{};
};

struct LayerLayout {
    // Lays every child over the others and takes the size of the largest (a
    // stack); otherwise one main child with backgrounds below and overlays above.
    bool stack = false;
    // A frame: fixed sizes, or the child's size kept within a minimum and a
    // maximum (infinity: as large as offered); `ideal` replaces the child's
    // natural size.
    std::optional<double> width{}, height{};
    std::optional<double> minWidth{}, maxWidth{}, minHeight{}, maxHeight{};
    std::optional<double> idealWidth{}, idealHeight{};
    // Where the frame's box sits when the layer is given more room than its
    // frame allows (0 start, 0.5 centre, 1 end).
    float xalign = 0.5f, yalign = 0.5f;
    // Space kept free around the children (the safe area of a screen's root).
    EdgeInsets inset{};
    // Edges (EdgeSet bits) along which the children reach out to the window's
    // edge when the layer touches the safe area there.
    unsigned extendEdges = 0;
    std::shared_ptr<const SafeArea> safeArea{};
    // Moves and turns the children without changing the layer's own size.
    double offsetX = 0, offsetY = 0, rotationDegrees = 0;
    // Takes pointer events on its own area (not only on its children's).
    bool hit = false;
    // The width-to-height ratio of a fitted image's content: measured by it
    // (a height for a width and back), and given by the layer around it the
    // largest box of that ratio inside the room there, so that what wraps it
    // (a background, a clip) wraps the image and not its letterbox. A layer
    // without a frame of its own around such a layer keeps its ratio too.
    std::optional<double> aspectRatio{};
    // A fitted image's layer, whether or not its ratio is known yet.
    bool fitted = false;
    // Its main child is a wrapping label, measured and cut to its box by the
    // host's own rules (HostText.h), on at most `textLines` lines (-1: any).
    bool text = false;
    int textLines = -1;
    // Asked for its height at no width, gives the height at the width it has
    // (GTK's scroll view asks its content so whenever it is measured, though
    // it takes its length from what it is offered; at the content's natural
    // width every row would be laid out once more), and places its main
    // child at its top, as high as it needs at that width.
    bool heightAtOwnWidth = false;
    // Where a fitted child's box sits in the room it is given (0 start,
    // 0.5 centre, 1 end): the alignment of the frame around it.
    float fitXalign = 0.5f, fitYalign = 0.5f;

    friend bool operator==(const LayerLayout&, const LayerLayout&) = default;
};

GtkWidget* layerNew();
bool isLayer(GtkWidget* widget);
void layerSetLayout(GtkWidget* layer, const LayerLayout& settings);
const LayerLayout& layerLayout(GtkWidget* layer);
// Moves the layer's children to another offset (an animation's frame): only
// their placement changes, not the layer's size.
void layerSetOffset(GtkWidget* layer, double x, double y);
// Turns the layer's children to another angle (an animation's frame).
void layerSetRotation(GtkWidget* layer, double degrees);
// Makes the layer's children exactly these, bottom to top: `below`, then
// `main` (may be null), then `above`. Widgets are taken from their current
// parents through `detach`.
void layerSetChildren(GtkWidget* layer, const std::vector<GtkWidget*>& below, GtkWidget* main,
                      const std::vector<GtkWidget*>& above);
// Called with the layer's size after each allocation.
void layerSetAllocated(GtkWidget* layer, std::function<void(int width, int height)> callback);
// Called once, the next time the layer is drawn (after its children).
void layerOnNextDraw(GtkWidget* layer, std::function<void()> callback);
// The fitted image's layer whose ratio `widget` keeps: itself, or its main
// child's when it is a layer without a frame, inset or stacking of its own;
// null when there is none.
GtkWidget* fittedImageLayer(GtkWidget* widget);
// The ratio `widget` keeps, once its fitted image has one.
std::optional<double> keptAspectRatio(GtkWidget* widget);
// The largest box of `ratio` (width / height) inside `room`.
Size fittedSize(Size room, double ratio);

// A GtkBox that is transparent to pointer events outside its children unless
// `hit` is set.
GtkWidget* boxNew(GtkOrientation orientation, int spacing);
bool isBox(GtkWidget* widget);
void boxSetHit(GtkWidget* box, bool hit);
// Makes the box's children exactly `children`, in order.
void boxSetChildren(GtkWidget* box, const std::vector<GtkWidget*>& children);

enum class ShapePath { rectangle, roundedRectangle, circle, capsule, ellipse };
struct ShapeStyle {
    ShapePath path = ShapePath::rectangle;
    double cornerRadius = 0;
    std::optional<Color> fill{};
    // With neither fill nor stroke, a shape is filled with the foreground
    // (CSS) colour.
    std::optional<Color> stroke{};
    double lineWidth = 1;
    ui::LineCap lineCap = ui::LineCap::butt;
    ui::LineJoin lineJoin = ui::LineJoin::miter;
    double miterLimit = 10;
    double trimFrom = 0, trimTo = 1;
    // A track drawn under a trimmed stroke (circular progress).
    std::optional<Color> track{};
    // false: pointer events pass through (a clear colour). A stroke without a
    // fill takes them only on its line, so a border drawn over a control
    // leaves the control beneath it to be clicked.
    bool hit = true;
    // Takes pointer events over its whole box (a content shape).
    bool hitBox = false;
    friend bool operator==(const ShapeStyle&, const ShapeStyle&) = default;
};
GtkWidget* shapeNew();
bool isShape(GtkWidget* widget);
void shapeSetStyle(GtkWidget* shape, const ShapeStyle& settings);
const ShapeStyle& shapeStyle(GtkWidget* shape);
// Makes the shape take pointer events over its whole box, or none.
void shapeSetHit(GtkWidget* shape, bool hit);

// Places the overlay's children by their height for the width they get
// (GtkOverlay itself asks a wrapping label for its height at its widest).
void placeOverlayChildrenByHeightForWidth(GtkOverlay* overlay);

// Removes `widget` from its parent, whatever kind of container that is.
void detach(GtkWidget* widget);

// Adds the part of a path from `from` to `to` (fractions of its length) to
// `cr` as the new path, from the current path. Used for trimmed strokes.
void trimCurrentPath(cairo_t* cr, double from, double to);

}  // namespace twk::platform::desktop::hostwidgets
