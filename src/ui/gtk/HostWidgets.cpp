/*
 * Sizes and places host views in GTK through a custom layer widget, with a box variant and helpers
 * for overlays and reparenting. Callers store a layout and give a layer its children, each tagged
 * with a role; GTK then measures the layer, allocates it and draws it. Size comes from the main
 * child, or from all children of a stack, while backgrounds and overlays follow the resulting box.
 * Measuring and allocating share the settings, the text cache and the last allocated width, so a
 * later measure can depend on an earlier allocation. Nested layers are searched for a fitted image
 * whose ratio must survive.
 */
#include "ui/gtk/HostWidgets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ui/gtk/HostText.h"

namespace twk::platform::desktop::hostwidgets {

namespace {

// ---- Layer -------------------------------------------------------------------

enum Role : int { below = 1, main = 2, above = 3 };
// The key a child's role is stored under. A widget without the entry reads as 0, which is why the
// roles start at 1.
const char* const kRole = "twk-layer-role";

// Kept outside the GObject instance because its members need C++ construction and destruction,
// which GObject does not do.
struct LayerData {
    LayerLayout settings{};
    hosttext::MeasureCache text{};
    // The width it was last allocated.
    int allocatedWidth = 0;
    std::function<void(int, int)> allocated{};
    // Runs once after the next draw and is then cleared, unlike `allocated`, which runs at each
    // allocation.
    std::function<void()> drawn{};
};

struct TwkLayer {
    GtkWidget parent_instance;
    LayerData* d;
};
struct TwkLayerClass {
    GtkWidgetClass parent_class;
};

// Used inside the unnamed namespace, so the init and class_init functions it declares must be
// defined in here too.
G_DEFINE_TYPE(TwkLayer, twk_layer, GTK_TYPE_WIDGET)

LayerData& layerData(GtkWidget* w) { return *reinterpret_cast<TwkLayer*>(w)->d; }

// The role stays on the widget when it leaves a layer; layerSetChildren compares and rewrites it
// when the widget comes back.
int roleOf(GtkWidget* child) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(child), kRole)); }

// False for an unset value as well as for infinity, which a maximum uses to mean unbounded.
bool finite(const std::optional<double>& v) { return v && std::isfinite(*v); }

// A hidden main child is passed over, so the layer then measures as if it had none.
GtkWidget* mainChildOf(GtkWidget* layer) {
    for (GtkWidget* c = gtk_widget_get_first_child(layer); c; c = gtk_widget_get_next_sibling(c))
        if (gtk_widget_get_visible(c) && roleOf(c) == main) return c;
    return nullptr;
}

// Used while searching nested layers: margins in between would make the outer box differ from the
// image's ratio.
bool hasMargins(GtkWidget* w) {
    return gtk_widget_get_margin_start(w) || gtk_widget_get_margin_end(w) || gtk_widget_get_margin_top(w) ||
           gtk_widget_get_margin_bottom(w);
}

// The ratio a child keeps when the layer lays it out (any child of a stack,
// the main child otherwise).
std::optional<double> ratioOfChild(const LayerLayout& s, GtkWidget* child) {
    if (!s.stack && roleOf(child) != main) return std::nullopt;
    return keptAspectRatio(child);
}

// The layer's wrapping label, when it lays one out by the host's rules.
GtkLabel* textChild(GtkWidget* layer) {
    // The label has to be both the main child and wrapping; a label on one line is measured by GTK
    // like other widgets.
    if (!layerData(layer).settings.text) return nullptr;
    GtkWidget* child = mainChildOf(layer);
    return child && GTK_IS_LABEL(child) && gtk_label_get_wrap(GTK_LABEL(child)) ? GTK_LABEL(child) : nullptr;
}

void twk_layer_measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
                       int* minimumBaseline, int* naturalBaseline) {
    const LayerLayout& s = layerData(widget).settings;
    *minimumBaseline = -1;
    *naturalBaseline = -1;
    // The text rules decide alone here: the frame, inset and ratio settings further down are not
    // applied to a layer that lays out a wrapping label.
    if (GtkLabel* label = textChild(widget)) {
        auto& cache = layerData(widget).text;
        if (orientation == GTK_ORIENTATION_HORIZONTAL) {
            const hosttext::TextSize size = hosttext::measureWidth(label, s.textLines, cache);
            *minimum = size.minimum;
            *natural = size.natural;
        } else {
            *minimum = *natural = hosttext::measureHeight(label, forSize, s.textLines, cache);
        }
        return;
    }
    // From here on, "here" is the axis being measured and "other" the one across it, so one set of
    // rules serves widths and heights.
    const bool horizontal = orientation == GTK_ORIENTATION_HORIZONTAL;
    const auto& fixed = horizontal ? s.width : s.height;
    const auto& lo = horizontal ? s.minWidth : s.minHeight;
    const auto& hi = horizontal ? s.maxWidth : s.maxHeight;
    const auto& ideal = horizontal ? s.idealWidth : s.idealHeight;
    const auto& fixedOther = horizontal ? s.height : s.width;
    const auto& hiOther = horizontal ? s.maxHeight : s.maxWidth;
    const double insetHere = horizontal ? s.inset.left + s.inset.right : s.inset.top + s.inset.bottom;
    const double insetOther = horizontal ? s.inset.top + s.inset.bottom : s.inset.left + s.inset.right;

    // Widths are asked without a height (the layer trades height for width,
    // and a wrapping label asked for its width at a given height goes narrow).
    GtkWidget* mainChild = s.stack ? nullptr : mainChildOf(widget);
    const bool childKeepsRatio = mainChild && keptAspectRatio(mainChild);
    // -1 is GTK's way of saying the other side is not known.
    int childFor = -1;
    if (!horizontal || childKeepsRatio) {
        // A fixed size across wins over the size offered, since the allocation will use it
        // whatever is offered.
        if (fixedOther) {
            childFor = static_cast<int>(std::lround(*fixedOther));
        } else if (forSize >= 0) {
            double v = forSize;
            // A child is never wider than the frame's maximum, so its height must be asked at that
            // width: offered 400 with a maximum of 300 and insets of 16 on both sides, the child
            // is asked for its height at 268.
            if (finite(hiOther)) v = std::min(v, *hiOther);
            childFor = static_cast<int>(v);
        }
    }
    // Asked for a height without a width, the layer answers for the width it last had, so wrapped
    // content reports its height as shown and not as one long line. Before the first allocation
    // there is no such width.
    if (!horizontal && forSize < 0 && s.heightAtOwnWidth && childFor < 0 && layerData(widget).allocatedWidth > 0)
        childFor = layerData(widget).allocatedWidth;
    // Clamped at 0 because a negative result could turn into -1 and lift the constraint
    // altogether.
    if (childFor >= 0) childFor = std::max(0, childFor - static_cast<int>(std::lround(insetOther)));

    // Children of a stack lie over one another, so the largest minimum and the largest natural
    // size count, not the sums.
    int childMin = 0, childNat = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (!gtk_widget_get_visible(c)) continue;
        if (!s.stack && roleOf(c) != main) continue;
        int m = 0, n = 0;
        gtk_widget_measure(c, orientation, childFor, &m, &n, nullptr, nullptr);
        childMin = std::max(childMin, m);
        childNat = std::max(childNat, n);
    }
    if (s.aspectRatio && *s.aspectRatio > 0) {
        // A fitted image takes any size of its ratio: the one for the other
        // side when that is known, its own otherwise.
        const double ratio = *s.aspectRatio;
        *minimum = 0;
        const auto& own = horizontal ? s.idealWidth : s.idealHeight;
        // The ratio is width over height: at 1.5, a height of 200 asks for a width of 300, and a
        // width of 300 for a height of 200.
        if (forSize >= 0) *natural = static_cast<int>(std::ceil(horizontal ? forSize * ratio : forSize / ratio));
        else *natural = own ? static_cast<int>(std::ceil(*own)) : childNat;
        *minimumBaseline = -1;
        *naturalBaseline = -1;
        return;
    }
    const int inset = static_cast<int>(std::lround(insetHere));
    double mn = childMin + inset;
    double nt = childNat + inset;
    // A fixed size replaces the child's size, the inset and the limits, so the layer may be
    // smaller than its content.
    if (fixed) {
        mn = nt = std::max(0.0, *fixed);
    } else {
        // An ideal size replaces the natural size taken from the child but leaves the minimum,
        // which may be larger until the last step evens them out.
        if (ideal) nt = *ideal;
        if (finite(hi)) {
            // A frame with a maximum takes what it is offered up to that
            // maximum (and no more: it does not expand past it).
            mn = std::min(mn, *hi);
            // With a maximum of 200 and a child of 40 to 120, the result is a minimum of 40 and a
            // natural size of 200; an ideal of 150 brings the natural size to 150.
            nt = ideal ? std::min(nt, *hi) : *hi;
        } else if (hi && !ideal) {
            // One without a bound grows into whatever its stack leaves once
            // the views beside it have their natural lengths, so it asks for
            // no more than its least: GTK's box would give it a share of
            // their room for its own natural length (a long title took half
            // of the inbox's age text, which wrapped).
            nt = mn;
        }
        // Applied after the maximum, so the lower limit wins when they conflict: a minimum of 250
        // with a maximum of 200 gives 250 for both.
        if (lo) {
            mn = std::max(mn, *lo);
            nt = std::max(nt, *lo);
        }
        // GTK requires a natural size no smaller than the minimum.
        nt = std::max(nt, mn);
    }
    // A negative padding (an inset below 0) may take more than the child has.
    *minimum = std::max(0, static_cast<int>(std::ceil(mn)));
    *natural = std::max(*minimum, static_cast<int>(std::ceil(nt)));
}

void twk_layer_size_allocate(GtkWidget* widget, int width, int height, int /*baseline*/) {
    LayerData& d = layerData(widget);
    const LayerLayout& s = d.settings;
    // Read by twk_layer_measure when a height is asked without a width.
    d.allocatedWidth = width;

    // The frame's box within what the layer was given.
    double w = width, h = height;
    if (s.width) w = *s.width;
    else if (finite(s.maxWidth)) w = std::min(w, *s.maxWidth);
    if (s.height) h = *s.height;
    else if (finite(s.maxHeight)) h = std::min(h, *s.maxHeight);
    // The spare room is shared by alignment and may be negative: a fixed width of 140 in 100 at
    // alignment 0.5 starts at -20 and overhangs evenly on both sides.
    double x = (width - w) * s.xalign;
    double y = (height - h) * s.yalign;
    x += s.inset.left;
    y += s.inset.top;
    // Insets larger than the frame leave an empty box, not a negative one.
    w = std::max(0.0, w - s.inset.left - s.inset.right);
    h = std::max(0.0, h - s.inset.top - s.inset.bottom);

    // Reach out to the window's edges where the layer touches the safe area.
    if (s.extendEdges && s.safeArea && s.safeArea->root && s.safeArea->root != widget) {
        // Tested before the offset and the rotation are added, so moving or turning a view does
        // not change which edges it reaches.
        graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
        graphene_point_t inRoot;
        if (gtk_widget_compute_point(widget, s.safeArea->root, &origin, &inRoot)) {
            const double rootW = gtk_widget_get_width(s.safeArea->root);
            const double rootH = gtk_widget_get_height(s.safeArea->root);
            const EdgeInsets& in = s.safeArea->insets;
            // Half a pixel of tolerance, so positions that are fractional after alignment still
            // count as touching.
            const double slack = 0.5;
            const EdgeSet edges = [&] {
                EdgeSet e;
                for (Edge edge : {Edge::top, Edge::bottom, Edge::leading, Edge::trailing})
                    if (s.extendEdges & static_cast<unsigned>(edge)) e.insert(edge);
                return e;
            }();
            // A flexible view grows to the edge; one of a fixed size moves
            // there (a band as high as the status bar covers the status bar).
            if (edges.contains(Edge::top) && inRoot.y <= in.top + slack && inRoot.y > 0) {
                // With a top inset of 40, a flexible box at 40 that is 100 high moves to 0 and
                // becomes 140 high, its lower end unmoved; a fixed one keeps its 100 and only
                // moves.
                y -= inRoot.y;
                if (!s.height) h += inRoot.y;
                // Keeps the position in step with the change, because the lower edge is worked out
                // from it below.
                inRoot.y = 0;
            }
            if (edges.contains(Edge::leading) && inRoot.x <= in.left + slack && inRoot.x > 0) {
                x -= inRoot.x;
                if (!s.width) w += inRoot.x;
                inRoot.x = 0;
            }
            const double bottom = inRoot.y + h;
            // In a root 800 high with a bottom inset of 34, a box ending at 766 gains or moves 34.
            // One that already reaches or passes 800 is left alone.
            if (edges.contains(Edge::bottom) && bottom >= rootH - in.bottom - slack && bottom < rootH) {
                if (s.height) y += rootH - bottom;
                else h += rootH - bottom;
            }
            const double right = inRoot.x + w;
            if (edges.contains(Edge::trailing) && right >= rootW - in.right - slack && right < rootW) {
                if (s.width) x += rootW - right;
                else w += rootW - right;
            }
        }
    }

    auto point = [](double px, double py) {
        graphene_point_t p;
        graphene_point_init(&p, static_cast<float>(px), static_cast<float>(py));
        return p;
    };
    // The offset goes only into the transform, so neither the measured size nor the children's
    // boxes depend on it.
    graphene_point_t at = point(x + s.offsetX, y + s.offsetY);
    GskTransform* t = gsk_transform_translate(nullptr, &at);
    // The last step added acts first on a child's point: the centre moves to the origin, the turn
    // happens there, and the box moves back. Without both moves it would turn about its top left
    // corner. Each call takes over the transform passed to it, so `t` has to be reassigned.
    if (s.rotationDegrees != 0) {
        graphene_point_t centre = point(w / 2, h / 2), back = point(-w / 2, -h / 2);
        t = gsk_transform_translate(t, &centre);
        t = gsk_transform_rotate(t, static_cast<float>(s.rotationDegrees));
        t = gsk_transform_translate(t, &back);
    }
    // A line thinner than a pixel (a 0.4-point divider) still shows as one.
    auto pixels = [](double v) { return v > 0 ? std::max(1, static_cast<int>(std::lround(v))) : 0; };
    const int cw = pixels(w);
    const int ch = pixels(h);
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (!gtk_widget_get_visible(c)) continue;
        if (!s.stack && roleOf(c) != main) {
            int m, n;  // backgrounds and overlays were not measured with the layer
            gtk_widget_measure(c, GTK_ORIENTATION_HORIZONTAL, -1, &m, &n, nullptr, nullptr);
            gtk_widget_measure(c, GTK_ORIENTATION_VERTICAL, cw, &m, &n, nullptr, nullptr);
        }
        // gtk_widget_allocate takes over the transform it is given, so each child gets its own
        // reference and the layer's is released after the loop.
        GskTransform* ct = gsk_transform_ref(t);
        int aw = cw, ah = ch;
        // The label is cut to its box before it is allocated, so it is drawn with the lines that
        // fit.
        if (roleOf(c) == main)
            if (GtkLabel* label = textChild(widget)) hosttext::fitLines(label, cw, ch, s.textLines, d.text);
        if (s.heightAtOwnWidth && roleOf(c) == main) {
            // A scroll view's content sits at the top as high as it needs.
            // Placed so here rather than by its own alignment: GTK measures
            // a widget aligned to the start at each allocation, and a box
            // measured so tries width after width for its rows.
            int m = 0, n = 0;
            gtk_widget_measure(c, GTK_ORIENTATION_VERTICAL, cw, &m, &n, nullptr, nullptr);
            // Content of 300 in a box of 800 gets 300; content higher than the box gets the box.
            ah = std::min(ch, std::max(m, n));
        }
        // In a box of 300 by 300 without margins, a ratio of 1.5 gives 300 by 200, and a fit
        // alignment of 0.5 shifts it down by 50. This also replaces the height chosen just above.
        if (const auto ratio = ratioOfChild(s, c)) {
            // Letterboxed: the largest box of its ratio, margins outside it.
            const int mh = gtk_widget_get_margin_start(c) + gtk_widget_get_margin_end(c);
            const int mv = gtk_widget_get_margin_top(c) + gtk_widget_get_margin_bottom(c);
            const Size box = fittedSize({static_cast<double>(cw - mh), static_cast<double>(ch - mv)}, *ratio);
            aw = static_cast<int>(std::lround(box.width)) + mh;
            ah = static_cast<int>(std::lround(box.height)) + mv;
            graphene_point_t shift = point(std::round((cw - aw) * s.fitXalign), std::round((ch - ah) * s.fitYalign));
            ct = gsk_transform_translate(ct, &shift);
        }
        // A layer given less room than a child's margins (a view framed
        // narrower than its padding, a card before its picture has a size)
        // leaves it no room inside them, not a negative one: GTK warns of
        // that and lays the child out wrongly.
        aw = std::max(aw, gtk_widget_get_margin_start(c) + gtk_widget_get_margin_end(c));
        ah = std::max(ah, gtk_widget_get_margin_top(c) + gtk_widget_get_margin_bottom(c));
        gtk_widget_allocate(c, aw, ah, -1, ct);
    }
    gsk_transform_unref(t);
    // Called last, when the children have their places, and with the full size given to the layer,
    // not the frame's box inside it.
    if (d.allocated) d.allocated(width, height);
}

gboolean twk_layer_contains(GtkWidget* widget, double x, double y) {
    // Answers for the layer's own area only; with `hit` off, a point that no child claims passes
    // to what lies behind.
    if (!layerData(widget).settings.hit) return FALSE;
    return GTK_WIDGET_CLASS(twk_layer_parent_class)->contains(widget, x, y);
}

void twk_layer_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    GTK_WIDGET_CLASS(twk_layer_parent_class)->snapshot(widget, snapshot);
    LayerData& d = layerData(widget);
    // The callback is taken out before it runs, so it may register another for the following draw
    // without that one being lost.
    if (d.drawn) std::exchange(d.drawn, nullptr)();
}

// GTK settles the width first and then asks for a height at it, which the measuring above relies
// on.
GtkSizeRequestMode twk_layer_request_mode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

// Flexible when a child that counts for its size is: any child of a stack, the
// main child otherwise (backgrounds and overlays only follow the layer).
void twk_layer_compute_expand(GtkWidget* widget, gboolean* hexpand, gboolean* vexpand) {
    const bool stack = layerData(widget).settings.stack;
    gboolean h = FALSE, v = FALSE;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (!stack && roleOf(c) != main) continue;
        h = h || gtk_widget_compute_expand(c, GTK_ORIENTATION_HORIZONTAL);
        v = v || gtk_widget_compute_expand(c, GTK_ORIENTATION_VERTICAL);
    }
    *hexpand = h;
    *vexpand = v;
}

// Children have to be unparented by the widget that holds them before it goes away. Dispose can
// run more than once; a second run finds none. The layer's data stays until finalize because late
// callbacks may still read it.
void twk_layer_dispose(GObject* object) {
    GtkWidget* widget = GTK_WIDGET(object);
    while (GtkWidget* c = gtk_widget_get_first_child(widget)) gtk_widget_unparent(c);
    G_OBJECT_CLASS(twk_layer_parent_class)->dispose(object);
}

void twk_layer_finalize(GObject* object) {
    delete reinterpret_cast<TwkLayer*>(object)->d;
    G_OBJECT_CLASS(twk_layer_parent_class)->finalize(object);
}

void twk_layer_class_init(TwkLayerClass* klass) {
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    // The type sets no layout manager, so GTK calls these measure and size_allocate functions for
    // its layout.
    widgetClass->measure = twk_layer_measure;
    widgetClass->size_allocate = twk_layer_size_allocate;
    widgetClass->snapshot = twk_layer_snapshot;
    widgetClass->contains = twk_layer_contains;
    widgetClass->get_request_mode = twk_layer_request_mode;
    widgetClass->compute_expand = twk_layer_compute_expand;
    G_OBJECT_CLASS(klass)->dispose = twk_layer_dispose;
    G_OBJECT_CLASS(klass)->finalize = twk_layer_finalize;
    gtk_widget_class_set_css_name(widgetClass, "twk-layer");
    // A layer holds what a view draws: a screen reader meets it as a group
    // (a generic widget is read by its type's name).
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_GROUP);
}

void twk_layer_init(TwkLayer* self) { self->d = new LayerData(); }

// ---- Box -------------------------------------------------------------------

struct TwkBox {
    GtkBox parent_instance;
    // Whether the box itself takes the pointer in the gaps between its children.
    gboolean hit;
};
struct TwkBoxClass {
    GtkBoxClass parent_class;
};

G_DEFINE_TYPE(TwkBox, twk_box, GTK_TYPE_BOX)

gboolean twk_box_contains(GtkWidget* widget, double x, double y) {
    if (!reinterpret_cast<TwkBox*>(widget)->hit) return FALSE;
    return GTK_WIDGET_CLASS(twk_box_parent_class)->contains(widget, x, y);
}

void twk_box_class_init(TwkBoxClass* klass) { GTK_WIDGET_CLASS(klass)->contains = twk_box_contains; }
// A new box lets the pointer through until boxSetHit turns it on.
void twk_box_init(TwkBox* self) { self->hit = FALSE; }

// Answers GtkOverlay's request for a child's rectangle; returning TRUE tells it to use the one
// filled in here. The width is settled first so that the height can be measured at it, which
// wrapping content needs.
gboolean placeOverlayChild(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation, gpointer) {
    const int width = gtk_widget_get_width(GTK_WIDGET(overlay));
    const int height = gtk_widget_get_height(GTK_WIDGET(overlay));
    const int ml = gtk_widget_get_margin_start(child), mr = gtk_widget_get_margin_end(child);
    const int mt = gtk_widget_get_margin_top(child), mb = gtk_widget_get_margin_bottom(child);
    int minW, natW, minH, natH;
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minW, &natW, nullptr, nullptr);
    const GtkAlign ha = gtk_widget_get_halign(child), va = gtk_widget_get_valign(child);
    const int roomW = std::max(0, width - ml - mr), roomH = std::max(0, height - mt - mb);
    // Without margins, in a room of 300 a child of 100 to 400 gets 300, and one that fills gets
    // the whole room. A minimum above the room wins, and the child then overflows.
    const int w = ha == GTK_ALIGN_FILL ? roomW : std::max(minW, std::min(natW, roomW));
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, w, &minH, &natH, nullptr, nullptr);
    const int h = va == GTK_ALIGN_FILL ? roomH : std::max(minH, std::min(natH, roomH));
    auto offset = [](GtkAlign a, int room, int size) {
        // Alignments other than start, end and fill are centred: a child of 100 in a room of 300
        // starts at 100.
        return a == GTK_ALIGN_END ? room - size : (a == GTK_ALIGN_START || a == GTK_ALIGN_FILL) ? 0 : (room - size) / 2;
    };
    // The margins are the child's own: GTK applies them inside this rectangle.
    allocation->x = offset(ha, roomW, w);
    allocation->y = offset(va, roomH, h);
    allocation->width = w + ml + mr;
    allocation->height = h + mt + mb;
    return TRUE;
}

}  // namespace

// ---- Public functions ------------------------------------------------------

GtkWidget* layerNew() { return GTK_WIDGET(g_object_new(twk_layer_get_type(), nullptr)); }
bool isLayer(GtkWidget* widget) { return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, twk_layer_get_type()); }

void layerSetLayout(GtkWidget* layer, const LayerLayout& settings) {
    LayerData& d = layerData(layer);
    // Unchanged settings ask for no new layout, which keeps a rebuild that alters nothing cheap.
    if (d.settings == settings) return;
    d.settings = settings;
    gtk_widget_queue_resize(layer);
}

const LayerLayout& layerLayout(GtkWidget* layer) { return layerData(layer).settings; }

void layerSetOffset(GtkWidget* layer, double x, double y) {
    LayerData& d = layerData(layer);
    if (d.settings.offsetX == x && d.settings.offsetY == y) return;
    d.settings.offsetX = x;
    d.settings.offsetY = y;
    // An offset does not alter the measured size, so placing the children again is enough and the
    // parents are not measured.
    gtk_widget_queue_allocate(layer);
}

void layerSetRotation(GtkWidget* layer, double degrees) {
    LayerData& d = layerData(layer);
    if (d.settings.rotationDegrees == degrees) return;
    d.settings.rotationDegrees = degrees;
    gtk_widget_queue_allocate(layer);
}

// The order of siblings is the order of drawing, so the children go in as backgrounds, main child,
// overlays. Widgets that stay are kept in place and only moved or retagged where needed, so they
// are not unparented on the way.
void layerSetChildren(GtkWidget* layer, const std::vector<GtkWidget*>& below, GtkWidget* mainChild,
                      const std::vector<GtkWidget*>& above) {
    std::vector<std::pair<GtkWidget*, int>> wanted;
    wanted.reserve(below.size() + above.size() + 1);
    for (GtkWidget* w : below) wanted.emplace_back(w, Role::below);
    if (mainChild) wanted.emplace_back(mainChild, Role::main);
    for (GtkWidget* w : above) wanted.emplace_back(w, Role::above);

    for (GtkWidget* c = gtk_widget_get_first_child(layer); c;) {
        // Fetched before the child may be unparented, since it has no sibling afterwards.
        GtkWidget* next = gtk_widget_get_next_sibling(c);
        const bool keep = std::any_of(wanted.begin(), wanted.end(), [c](const auto& e) { return e.first == c; });
        if (!keep) gtk_widget_unparent(c);
        c = next;
    }
    GtkWidget* previous = nullptr;
    bool changed = false;
    for (auto [w, role] : wanted) {
        if (gtk_widget_get_parent(w) != layer) {
            // Leaving the old parent drops that parent's reference, so the caller has to hold one
            // of its own for a widget that is moved.
            detach(w);
            gtk_widget_insert_after(w, layer, previous);
            changed = true;
        } else if (gtk_widget_get_prev_sibling(w) != previous) {
            gtk_widget_insert_after(w, layer, previous);
            changed = true;
        }
        // A new role alone also needs a new layout, because the role decides whether the child
        // counts for the layer's size.
        if (roleOf(w) != role) {
            g_object_set_data(G_OBJECT(w), kRole, GINT_TO_POINTER(role));
            changed = true;
        }
        previous = w;
    }
    if (changed) gtk_widget_queue_resize(layer);
}

void layerSetAllocated(GtkWidget* layer, std::function<void(int, int)> callback) {
    layerData(layer).allocated = std::move(callback);
}

void layerOnNextDraw(GtkWidget* layer, std::function<void()> callback) {
    // Replaces a callback that has not run yet; only the latest one is called.
    layerData(layer).drawn = std::move(callback);
    gtk_widget_queue_draw(layer);
}

// Walks down through layers that leave their child's size as it is and returns the fitted one. A
// stack, a frame size, an inset, an edge extension or margins on the way would break the ratio, so
// each ends the search with null. Margins on the starting widget are not tested; the allocation
// puts them outside the fitted box.
GtkWidget* fittedImageLayer(GtkWidget* widget) {
    while (widget && isLayer(widget)) {
        const LayerLayout& s = layerData(widget).settings;
        if (s.fitted) return widget;
        const bool framed = s.width || s.height || s.minWidth || s.maxWidth || s.minHeight || s.maxHeight ||
                            s.idealWidth || s.idealHeight;
        if (s.stack || framed || s.extendEdges || !(s.inset == EdgeInsets{})) return nullptr;
        widget = mainChildOf(widget);
        if (widget && hasMargins(widget)) return nullptr;
    }
    return nullptr;
}

std::optional<double> keptAspectRatio(GtkWidget* widget) {
    GtkWidget* image = fittedImageLayer(widget);
    if (!image) return std::nullopt;
    const auto& ratio = layerData(image).settings.aspectRatio;
    // Zero, negative, infinite and NaN ratios count as none, so callers can divide by the result.
    return ratio && *ratio > 0 && std::isfinite(*ratio) ? ratio : std::nullopt;
}

Size fittedSize(Size room, double ratio) {
    if (!(ratio > 0) || room.width <= 0 || room.height <= 0) return {0, 0};
    // One of the two limits decides: 300 by 100 at a ratio of 1.5 gives 150 by 100, where the
    // height is the limit.
    return {std::min(room.width, room.height * ratio), std::min(room.height, room.width / ratio)};
}

GtkWidget* boxNew(GtkOrientation orientation, int spacing) {
    return GTK_WIDGET(g_object_new(twk_box_get_type(), "orientation", orientation, "spacing", spacing, nullptr));
}
bool isBox(GtkWidget* widget) { return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, twk_box_get_type()); }
// The cast is unchecked, so the widget has to come from boxNew.
void boxSetHit(GtkWidget* box, bool hit) { reinterpret_cast<TwkBox*>(box)->hit = hit; }

// Works like layerSetChildren without roles: children no longer listed are removed first, then the
// rest are inserted or reordered one after another, so widgets already in the right place are not
// touched.
void boxSetChildren(GtkWidget* box, const std::vector<GtkWidget*>& children) {
    for (GtkWidget* c = gtk_widget_get_first_child(box); c;) {
        GtkWidget* next = gtk_widget_get_next_sibling(c);
        if (std::find(children.begin(), children.end(), c) == children.end()) gtk_box_remove(GTK_BOX(box), c);
        c = next;
    }
    GtkWidget* previous = nullptr;
    for (GtkWidget* w : children) {
        if (gtk_widget_get_parent(w) != box) {
            detach(w);
            gtk_box_insert_child_after(GTK_BOX(box), w, previous);
        } else if (gtk_widget_get_prev_sibling(w) != previous) {
            gtk_box_reorder_child_after(GTK_BOX(box), w, previous);
        }
        previous = w;
    }
}

void placeOverlayChildrenByHeightForWidth(GtkOverlay* overlay) {
    // The mark keeps a second call from connecting the handler twice to the same overlay.
    if (g_object_get_data(G_OBJECT(overlay), "twk-placed")) return;
    g_object_set_data(G_OBJECT(overlay), "twk-placed", GINT_TO_POINTER(1));
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(placeOverlayChild), nullptr);
}

// Uses each container's own call for giving up a child, because many keep a pointer to it or wrap
// it; a bare unparent would leave them referring to a widget that has gone. Does nothing for a
// widget without a parent.
void detach(GtkWidget* widget) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (!parent) return;
    if (GTK_IS_BOX(parent)) {
        gtk_box_remove(GTK_BOX(parent), widget);
    } else if (GTK_IS_STACK(parent)) {
        gtk_stack_remove(GTK_STACK(parent), widget);
    } else if (GTK_IS_FLOW_BOX_CHILD(parent)) {
        // Emptying the cell drops its reference to the widget, so this one keeps it alive until
        // the cell is gone. The cell is removed as well, or an empty one would stay in the flow
        // box.
        g_object_ref(widget);
        gtk_flow_box_child_set_child(GTK_FLOW_BOX_CHILD(parent), nullptr);
        if (GtkWidget* box = gtk_widget_get_parent(parent); box && GTK_IS_FLOW_BOX(box))
            gtk_flow_box_remove(GTK_FLOW_BOX(box), parent);
        g_object_unref(widget);
    } else if (GTK_IS_BUTTON(parent)) {
        gtk_button_set_child(GTK_BUTTON(parent), nullptr);
    } else if (GTK_IS_VIEWPORT(parent)) {
        // A scrolled window wraps a child that cannot scroll in a viewport, so the viewport is
        // then the parent found here.
        gtk_viewport_set_child(GTK_VIEWPORT(parent), nullptr);
    } else if (GTK_IS_SCROLLED_WINDOW(parent)) {
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(parent), nullptr);
    } else if (GTK_IS_OVERLAY(parent)) {
        // An overlay holds its main child and its overlaid ones separately, and each kind has its
        // own call for removal.
        if (gtk_overlay_get_child(GTK_OVERLAY(parent)) == widget) gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
        else gtk_overlay_remove_overlay(GTK_OVERLAY(parent), widget);
    } else if (GTK_IS_WINDOW(parent)) {
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    } else if (GTK_IS_GRID(parent)) {
        gtk_grid_remove(GTK_GRID(parent), widget);
    } else {
        // Layers end up here: they keep no pointer to their children apart from GTK's own list, so
        // unparenting is enough.
        gtk_widget_unparent(widget);
    }
}

}  // namespace twk::platform::desktop::hostwidgets
