// The shape widget: a path (rectangle, rounded rectangle, capsule, circle,
// ellipse) filled, stroked or trimmed, drawn as a colour node where it can be
// and with cairo otherwise.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/gtk/HostWidgets.h"

namespace twk::platform::desktop::hostwidgets {

namespace {

// GObject allocates this struct as zeroed memory and runs no C++ constructors, so the style sits
// behind a pointer that twk_shape_init fills and twk_shape_finalize deletes. parent_instance must
// stay first, since the casts to and from GtkWidget rely on it.
struct TwkShape {
    GtkWidget parent_instance;
    ShapeStyle* settings;
};
struct TwkShapeClass {
    GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(TwkShape, twk_shape, GTK_TYPE_WIDGET)

ShapeStyle& shapeData(GtkWidget* w) { return *reinterpret_cast<TwkShape*>(w)->settings; }

// Appends the outline to the current path without clearing it, so a caller that reuses a context
// has to start a new path first. Drawing and hit testing both take their outline from here, which
// keeps them in agreement.
void addShapePath(cairo_t* cr, const ShapeStyle& s, double w, double h) {
    constexpr double pi = 3.14159265358979323846;
    auto rounded = [&](double r) {
        // No corner may pass half of the shorter side: a radius of 30 on a 100 by 40 box becomes
        // 20, and a negative one becomes 0.
        r = std::max(0.0, std::min({r, w / 2, h / 2}));
        // Without a new sub-path, cairo_arc would first draw a line from the current point to the
        // start of the arc.
        cairo_new_sub_path(cr);
        cairo_arc(cr, w - r, r, r, -pi / 2, 0);
        cairo_arc(cr, w - r, h - r, r, 0, pi / 2);
        cairo_arc(cr, r, h - r, r, pi / 2, pi);
        cairo_arc(cr, r, r, r, pi, 3 * pi / 2);
        cairo_close_path(cr);
    };
    switch (s.path) {
        case ShapePath::rectangle: cairo_rectangle(cr, 0, 0, w, h); break;
        case ShapePath::roundedRectangle: rounded(s.cornerRadius); break;
        case ShapePath::capsule: rounded(std::min(w, h) / 2); break;
        case ShapePath::circle:
            // Starts at the right-hand point and runs clockwise, as the
            // toolkit's circle does, so trimmed circles start there too.
            cairo_new_sub_path(cr);
            cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2, 0, 2 * pi);
            cairo_close_path(cr);
            break;
        case ShapePath::ellipse:
            cairo_save(cr);
            cairo_translate(cr, w / 2, h / 2);
            // A unit circle scaled to half the width and half the height gives the ellipse. The
            // tiny floor keeps the matrix invertible, because a zero scale would put the context
            // into an error state.
            cairo_scale(cr, std::max(w / 2, 1e-6), std::max(h / 2, 1e-6));
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0, 0, 1, 0, 2 * pi);
            cairo_close_path(cr);
            // The scale is undone before anything strokes the path, so the line keeps one width
            // all round instead of being stretched with the ellipse.
            cairo_restore(cr);
            break;
    }
}

void setSource(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

GdkRGBA foregroundOf(GtkWidget* widget) {
    GdkRGBA fg;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &fg);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return fg;
}

// A filled rectangle, rounded rectangle, capsule or circle, drawn as a colour
// node (under a rounded clip): the renderer fills it directly. Drawn through
// cairo instead, it would be a picture of the shape's size, painted on the
// CPU and uploaded as a texture, which for a screen-sized background is a
// megabyte or more of memory held with every frame that shows it. False for
// the shapes this does not cover (strokes, trims, ellipses) and for hairlines
// a pixel thin, which the picture keeps to their own row of pixels.
bool snapshotFilledShape(GtkWidget* widget, GtkSnapshot* snapshot, const ShapeStyle& s, double w, double h) {
    if (s.stroke || s.track || s.trimFrom > 0 || s.trimTo < 1 || s.path == ShapePath::ellipse) return false;
    if (w < 2 || h < 2) return false;
    GdkRGBA color;
    // Strokes have already been turned away, so a missing fill means the shape takes the widget's
    // text colour, as it does on the cairo route.
    if (s.fill)
        color = {static_cast<float>(s.fill->red), static_cast<float>(s.fill->green), static_cast<float>(s.fill->blue),
                 static_cast<float>(s.fill->alpha)};
    else color = foregroundOf(widget);
    graphene_rect_t box = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
    double radius = 0;
    switch (s.path) {
        case ShapePath::rectangle: break;
        case ShapePath::roundedRectangle: radius = s.cornerRadius; break;
        case ShapePath::capsule: radius = std::min(w, h) / 2; break;
        // The circle is centred in a square of the shorter side: 100 by 40 gives a side of 40, a
        // box starting at x 30 and a radius of 20.
        case ShapePath::circle: {
            const double side = std::min(w, h);
            box = GRAPHENE_RECT_INIT(static_cast<float>((w - side) / 2), static_cast<float>((h - side) / 2),
                                     static_cast<float>(side), static_cast<float>(side));
            radius = side / 2;
            break;
        }
        case ShapePath::ellipse: return false;
    }
    // This is the same limit as in addShapePath, so a shape keeps its outline whichever of the two
    // routes draws it.
    radius = std::max(0.0, std::min({radius, w / 2, h / 2}));
    if (radius <= 0) {
        gtk_snapshot_append_color(snapshot, &color, &box);
        return true;
    }
    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &box, static_cast<float>(radius));
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    gtk_snapshot_append_color(snapshot, &color, &box);
    gtk_snapshot_pop(snapshot);
    return true;
}

// Tries the colour node first and falls back to cairo, where the track is painted first, then the
// fill, then the stroke on top. A widget without area draws nothing.
void twk_shape_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    const ShapeStyle& s = shapeData(widget);
    const double w = gtk_widget_get_width(widget);
    const double h = gtk_widget_get_height(widget);
    if (w <= 0 || h <= 0) return;
    if (snapshotFilledShape(widget, snapshot, s, w, h)) return;
    const double pad = s.stroke || s.track ? s.lineWidth : 0;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(-pad), static_cast<float>(-pad),
                                                static_cast<float>(w + 2 * pad), static_cast<float>(h + 2 * pad));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    const bool trimmed = s.trimFrom > 0 || s.trimTo < 1;
    // Filling and stroking both consume the current path, so it is built and trimmed afresh for
    // each of them.
    auto path = [&] {
        cairo_new_path(cr);
        addShapePath(cr, s, w, h);
        if (trimmed) trimCurrentPath(cr, s.trimFrom, s.trimTo);
    };
    cairo_set_line_width(cr, s.lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // The track shows the whole outline even when the shape is trimmed, so it skips the path
    // helper. It is stroked before the style's cap and join are set and keeps the butt cap.
    if (s.track) {
        cairo_new_path(cr);
        addShapePath(cr, s, w, h);
        setSource(cr, *s.track);
        cairo_stroke(cr);
    }
    cairo_set_line_cap(cr, s.lineCap == ui::LineCap::round    ? CAIRO_LINE_CAP_ROUND
                           : s.lineCap == ui::LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                              : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, s.lineJoin == ui::LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                            : s.lineJoin == ui::LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, s.miterLimit);
    // Filling closes an open path with a straight line, so a trimmed circle is filled as the area
    // between its arc and the chord joining the arc's ends.
    if (s.fill) {
        path();
        setSource(cr, *s.fill);
        cairo_fill(cr);
    }
    if (s.stroke) {
        path();
        setSource(cr, *s.stroke);
        cairo_stroke(cr);
    }
    if (!s.fill && !s.stroke) {
        const GdkRGBA fg = foregroundOf(widget);
        path();
        cairo_set_source_rgba(cr, fg.red, fg.green, fg.blue, fg.alpha);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
}

// The parent's test limits hits to the widget's own box. Within it, a fill or hitBox makes the
// whole box a target, and the outline is consulted just for a stroke alone.
gboolean twk_shape_contains(GtkWidget* widget, double x, double y) {
    const ShapeStyle& s = shapeData(widget);
    if (!s.hit || !GTK_WIDGET_CLASS(twk_shape_parent_class)->contains(widget, x, y)) return FALSE;
    if (s.hitBox || s.fill || !s.stroke) return TRUE;
    // A stroke alone: only its line (at least a pixel wide) is a target.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    // cairo_in_stroke works on geometry and ignores the surface's size, so a single pixel is
    // enough to get a context.
    cairo_t* cr = cairo_create(surface);
    addShapePath(cr, s, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
    cairo_set_line_width(cr, std::max(1.0, s.lineWidth));
    const bool onLine = cairo_in_stroke(cr, x, y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return onLine;
}

// The shape asks for no room of its own and draws at whatever size its parent allocates. A
// baseline of -1 means it has none.
void twk_shape_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimumBaseline,
                       int* naturalBaseline) {
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
}

void twk_shape_finalize(GObject* object) {
    // The style has to go before chaining up, while the instance's own fields may still be used.
    delete reinterpret_cast<TwkShape*>(object)->settings;
    G_OBJECT_CLASS(twk_shape_parent_class)->finalize(object);
}

void twk_shape_class_init(TwkShapeClass* klass) {
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->snapshot = twk_shape_snapshot;
    widgetClass->contains = twk_shape_contains;
    widgetClass->measure = twk_shape_measure;
    G_OBJECT_CLASS(klass)->finalize = twk_shape_finalize;
    gtk_widget_class_set_css_name(widgetClass, "twk-shape");
}

// Runs inside g_object_new, so the style exists before shapeNew hands the widget out and shapeData
// can dereference it without a check.
void twk_shape_init(TwkShape* self) { self->settings = new ShapeStyle(); }

}  // namespace

GtkWidget* shapeNew() { return GTK_WIDGET(g_object_new(twk_shape_get_type(), nullptr)); }
// Accepts null. The accessors below cast without checking, so a widget of unknown type has to pass
// this test before it reaches them.
bool isShape(GtkWidget* widget) { return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, twk_shape_get_type()); }
// An equal style costs no redraw. A changed one needs only a redraw, not a new layout, because the
// measured size does not depend on the style.
void shapeSetStyle(GtkWidget* shape, const ShapeStyle& settings) {
    ShapeStyle& s = shapeData(shape);
    if (s == settings) return;
    s = settings;
    gtk_widget_queue_draw(shape);
}
const ShapeStyle& shapeStyle(GtkWidget* shape) { return shapeData(shape); }
// Sets both flags, so a shape that is hit takes its whole box, even with a stroke alone. A later
// shapeSetStyle with a different style overwrites them.
void shapeSetHit(GtkWidget* shape, bool hit) {
    ShapeStyle& s = shapeData(shape);
    s.hit = s.hitBox = hit;
}

// Replaces the current path by the part between two fractions of its total length, counted across
// all sub-paths. For a 100 by 50 rectangle the length is 300, so 0.25 to 0.5 keeps 75 to 150: the
// last quarter of the top edge and the whole right edge.
void trimCurrentPath(cairo_t* cr, double from, double to) {
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    // Flattening turns curves into short straight lines whose lengths can be added up. The copy
    // has to be taken before cairo_new_path empties the context.
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    struct Segment {
        double x0, y0, x1, y1, length;
        bool startsSubpath;
    };
    std::vector<Segment> segments;
    double total = 0, startX = 0, startY = 0, curX = 0, curY = 0;
    bool pendingMove = false;
    // Each element is a header followed by its points, and header.length counts both, so it is the
    // step to the next header.
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t& d = flat->data[i];
        switch (d.header.type) {
            case CAIRO_PATH_MOVE_TO:
                startX = curX = flat->data[i + 1].point.x;
                startY = curY = flat->data[i + 1].point.y;
                pendingMove = true;
                break;
            case CAIRO_PATH_LINE_TO:
            case CAIRO_PATH_CLOSE_PATH: {
                // A close carries no point: it is a line back to where the sub-path started, and
                // its length counts like that of other lines.
                const bool close = d.header.type == CAIRO_PATH_CLOSE_PATH;
                const double x = close ? startX : flat->data[i + 1].point.x;
                const double y = close ? startY : flat->data[i + 1].point.y;
                const double len = std::hypot(x - curX, y - curY);
                segments.push_back({curX, curY, x, y, len, pendingMove});
                pendingMove = false;
                total += len;
                curX = x;
                curY = y;
                break;
            }
            case CAIRO_PATH_CURVE_TO: break;  // a flattened path has none
        }
    }
    cairo_path_destroy(flat);
    cairo_new_path(cr);
    // The path is already empty here, so an empty range such as 0.5 to 0.5 leaves nothing to draw.
    if (total <= 0 || to <= from) return;
    const double a = from * total, b = to * total;
    double at = 0;
    bool drawing = false;
    for (const Segment& s : segments) {
        const double s0 = at, s1 = at + s.length;
        at = s1;
        // Segments outside the range are passed over, as are those without length, which would
        // divide by zero below. A skipped start of a sub-path still ends the running line, so the
        // next kept piece is not joined to the previous sub-path.
        if (s1 < a || s0 > b || s.length <= 0) {
            if (s.startsSubpath) drawing = false;
            continue;
        }
        // The range is turned into fractions of this segment: with a at 75 and a segment running
        // from 0 to 100, t0 is 0.75.
        const double t0 = std::max(0.0, (a - s0) / s.length);
        const double t1 = std::min(1.0, (b - s0) / s.length);
        const double x0 = s.x0 + (s.x1 - s.x0) * t0, y0 = s.y0 + (s.y1 - s.y0) * t0;
        const double x1 = s.x0 + (s.x1 - s.x0) * t1, y1 = s.y0 + (s.y1 - s.y0) * t1;
        // Moves only where the line really breaks. Adjoining segments stay connected, so a stroke
        // gets joins between them and caps only at the open ends.
        if (!drawing || s.startsSubpath || t0 > 0) cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        drawing = true;
    }
}

}  // namespace twk::platform::desktop::hostwidgets
