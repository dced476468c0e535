/*
 * Turns a declarative node tree into GTK widgets and keeps them in step with it. The runtime hands
 * each rebuilt tree to render(), which walks it with one Record per node identity and reuses that
 * record's content widget and the layers wrapped around it. Presented content is rendered in the
 * same pass, then records the pass did not reach are destroyed, then alert dialogs are synced. GTK
 * signals look their record up again by identity through a weak pointer to the host, and run the
 * tree's handlers, which may in turn cause the next rebuild.
 */
#include "platform/desktop/host/GtkHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/Services.h"
#include "platform/desktop/RemoteImageLoader.h"
#include "platform/desktop/host/HostAnimation.h"
#include "platform/desktop/host/HostWidgets.h"

namespace twk::platform::desktop {

namespace hw = hostwidgets;
using ui::Modifier;
using ui::Node;
using ui::NodeKind;

namespace {

// Sizes the toolkit leaves to itself when a view gives none.
constexpr double kBodyFontSize = 17;
// Also the gap in the holder boxes that gather several widgets where a parent takes one.
constexpr double kDefaultSpacing = 8;
constexpr double kDefaultSpacerLength = 8;
constexpr double kDefaultPadding = ui::headlessDefaultPadding;
constexpr double kCircularProgressSize = 20;
const char* const kTagKey = "twk-page-tag";

// The button rules take away the theme's padding, border and minimum size, so a button is no
// larger than its label; the flowbox rule does the same for the cells of an adaptive grid. The
// root's 17px equals kBodyFontSize, so text without a font and text with a font that gives no size
// look alike.
const char* const kHostCss =
    ".twk-root { background-color: white; color: black; font-size: 17px; -gtk-icon-size: 17px; }\n"
    "button.twk-button { padding: 0; margin: 0; min-width: 0; min-height: 0; border: none; border-radius: 0;"
    " background-image: none; background-color: transparent; box-shadow: none; outline-width: 0;"
    " color: inherit; font-weight: inherit; }\n"
    "flowbox.twk-grid > flowboxchild { padding: 0; min-width: 0; min-height: 0; }\n";

// Channels are clamped to 0..1 and rounded to whole bytes, so Color{0, 122 / 255.0, 1, 1} becomes
// red 0, green 122, blue 255. The alpha is clamped too but stays a fraction, as CSS expects.
std::string cssColor(const Color& c) {
    auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "rgba(%d,%d,%d,%.3f)", channel(c.red), channel(c.green), channel(c.blue),
                  std::clamp(c.alpha, 0.0, 1.0));
    return buffer;
}

// The %g format drops trailing zeros, so 17 gives 17px and equal lengths give equal text, which
// the CSS cache relies on.
std::string px(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%gpx", v);
    return buffer;
}

int fontWeight(FontWeight w) {
    switch (w) {
        case FontWeight::ultraLight: return 100;
        case FontWeight::thin: return 200;
        case FontWeight::light: return 300;
        case FontWeight::regular: return 400;
        case FontWeight::medium: return 500;
        case FontWeight::semibold: return 600;
        case FontWeight::bold: return 700;
        case FontWeight::heavy: return 800;
        case FontWeight::black: return 900;
    }
    // Reached only by a value outside the enumeration; it then counts as regular.
    return 400;
}

// START and END follow the text direction, so a leading child sits on the right in a right-to-left
// locale without any change here.
GtkAlign toAlign(ui::HorizontalAlignment a) {
    switch (a) {
        case ui::HorizontalAlignment::leading: return GTK_ALIGN_START;
        case ui::HorizontalAlignment::center: return GTK_ALIGN_CENTER;
        case ui::HorizontalAlignment::trailing: return GTK_ALIGN_END;
    }
    return GTK_ALIGN_CENTER;
}
GtkAlign toAlign(ui::VerticalAlignment a) {
    switch (a) {
        case ui::VerticalAlignment::top: return GTK_ALIGN_START;
        case ui::VerticalAlignment::center: return GTK_ALIGN_CENTER;
        case ui::VerticalAlignment::bottom: return GTK_ALIGN_END;
    }
    return GTK_ALIGN_CENTER;
}
// Splits a two-axis alignment, this function for the horizontal half and verticalOf for the other:
// topTrailing gives END here and START there. A value that says nothing about an axis, such as top
// for the horizontal one, is centred on it.
GtkAlign horizontalOf(ui::Alignment a) {
    switch (a) {
        case ui::Alignment::leading:
        case ui::Alignment::topLeading:
        case ui::Alignment::bottomLeading: return GTK_ALIGN_START;
        case ui::Alignment::trailing:
        case ui::Alignment::topTrailing:
        case ui::Alignment::bottomTrailing: return GTK_ALIGN_END;
        default: return GTK_ALIGN_CENTER;
    }
}
GtkAlign verticalOf(ui::Alignment a) {
    switch (a) {
        case ui::Alignment::top:
        case ui::Alignment::topLeading:
        case ui::Alignment::topTrailing: return GTK_ALIGN_START;
        case ui::Alignment::bottom:
        case ui::Alignment::bottomLeading:
        case ui::Alignment::bottomTrailing: return GTK_ALIGN_END;
        default: return GTK_ALIGN_CENTER;
    }
}

// A flexible child fills its slot; a fixed one sits where the container aligns it.
void place(GtkWidget* w, GtkAlign h, GtkAlign v) {
    // compute_expand takes the descendants into account when the widget has no setting of its own,
    // so a box around a spacer counts as flexible. A child must therefore be fully rendered before
    // it is placed.
    gtk_widget_set_halign(w, gtk_widget_compute_expand(w, GTK_ORIENTATION_HORIZONTAL) ? GTK_ALIGN_FILL : h);
    gtk_widget_set_valign(w, gtk_widget_compute_expand(w, GTK_ORIENTATION_VERTICAL) ? GTK_ALIGN_FILL : v);
}

// Each axis has three states. A given value fixes the expand flag, true or false; nullopt removes
// the setting, after which GTK works the flag out from the children again.
void setExpand(GtkWidget* w, std::optional<bool> horizontal, std::optional<bool> vertical) {
    if (horizontal) gtk_widget_set_hexpand(w, *horizontal);
    else gtk_widget_set_hexpand_set(w, FALSE);
    if (vertical) gtk_widget_set_vexpand(w, *vertical);
    else gtk_widget_set_vexpand_set(w, FALSE);
}

hw::ShapePath shapePath(ui::ShapeKind k) {
    switch (k) {
        case ui::ShapeKind::rectangle: return hw::ShapePath::rectangle;
        case ui::ShapeKind::roundedRectangle: return hw::ShapePath::roundedRectangle;
        case ui::ShapeKind::circle: return hw::ShapePath::circle;
        case ui::ShapeKind::capsule: return hw::ShapePath::capsule;
        case ui::ShapeKind::ellipse: return hw::ShapePath::ellipse;
    }
    return hw::ShapePath::rectangle;
}

// The CSS corner radius that clips like the shape.
std::string clipRadius(const ui::Shape& s) {
    // CSS scales down radii that do not fit, so 9999px ends in half circles on the short sides
    // whatever the size. A radius of 50% is half of each side: an ellipse, or a circle when the
    // box is square.
    switch (s.kind) {
        case ui::ShapeKind::rectangle: return "0";
        case ui::ShapeKind::roundedRectangle: return px(s.cornerRadius);
        case ui::ShapeKind::capsule: return "9999px";
        case ui::ShapeKind::circle:
        case ui::ShapeKind::ellipse: return "50%";
    }
    return "0";
}

// Gives the innermost match, because renderNode puts a node's own modifiers before the inherited
// ones. The pointer leads into the node tree and lasts only as long as that tree.
template <class M>
const M* first(const std::vector<const Modifier*>& mods) {
    for (const Modifier* m : mods)
        if (const auto* p = std::get_if<M>(m)) return p;
    return nullptr;
}

// Widgets are created floating; the host owns one reference of each.
GtkWidget* own(GtkWidget* w) { return GTK_WIDGET(g_object_ref_sink(w)); }

// What a widget of the chain draws through CSS.
struct Style {
    // A field left unset writes no declaration, so the widget inherits the property or takes it
    // from the theme and the base style.
    std::optional<Color> color{};
    std::optional<ui::Font> font{};
    std::optional<std::string> radius{};
    std::optional<ui::Shadow> shadow{};
    std::optional<Color> background{};
    std::string extra{};

    // The declarations come out in a fixed order, so equal styles give equal text, and applyCss
    // uses that text as the key of its provider cache. A style with only a radius of 50% gives "*
    // {border-radius:50%;}". With nothing set the result is empty, which applyCss takes as a
    // request for no provider at all.
    std::string css() const {
        std::string body;
        if (color) body += "color:" + cssColor(*color) + ";";
        if (font) {
            // The icon size follows the font size, so a symbol image under the same font modifier
            // grows with the text beside it.
            const double size = font->size.value_or(kBodyFontSize);
            body += "font-size:" + px(size) + ";-gtk-icon-size:" + px(size) + ";";
            body += "font-weight:" + std::to_string(fontWeight(font->weight)) + ";";
            if (font->design == FontDesign::serif) body += "font-family:serif;";
            else if (font->design == FontDesign::monospaced) body += "font-family:monospace;";
        }
        if (background) body += "background-color:" + cssColor(*background) + ";";
        if (radius) body += "border-radius:" + *radius + ";";
        if (shadow)
            body += "box-shadow:" + px(shadow->x) + " " + px(shadow->y) + " " + px(shadow->radius) + " " +
                    cssColor(shadow->color) + ";";
        body += extra;
        return body.empty() ? std::string() : "* {" + body + "}";
    }
};

struct GestureData;

}  // namespace

// ---- Records ---------------------------------------------------------------

namespace {

// Tells which form the content widget has where one node kind can take several. buildContent
// compares it with the form it needs and replaces the widget only when they differ.
enum class Variant {
    none,
    namedImage,
    remoteImage,
    renderedImage,
    symbolImage,
    linearProgress,
    spinner,
    ringProgress,
    grid,
    flowGrid,
    platform,
    placeholder,
    emptyText,
};

// What the host keeps for one node identity from one rendering to the next. The widgets persist,
// while `node` and `mods` point into the tree of the last rendering that reached the record and
// must not outlive it. Widgets marked as referenced are given back in destroyRecord; the others
// belong to their parents.
struct Record {
    std::string identity;
    NodeKind kind = NodeKind::empty;
    // Stays null in the record that render() makes for the root's holder, so code that walks over
    // all records has to check it.
    const Node* node = nullptr;
    std::vector<const Modifier*> mods;  // the node's own, then those it inherits from a view or group
    // The number of the last rendering that reached this record. A record whose number lags behind
    // the host's has left the tree.
    std::uint64_t generation = 0;

    GtkWidget* content = nullptr;  // the node's own widget (referenced)
    Variant variant = Variant::none;
    // The object whose widget is shown now. It is compared with the node's object to notice a
    // change and is not dereferenced.
    const void* platformObject = nullptr;
    // Parts of the content (children of it, owned through it).
    GtkWidget* holder = nullptr;  // a box for several children where one is expected
    GtkWidget* part = nullptr;    // picture, viewport, stack
    GtkWidget* dots = nullptr;    // a pager's page dots
    // The icon name of a symbol or the URL of a remote image. remoteLoaded compares it with the
    // URL that arrived, as the record may show another one by then.
    std::string imageKey;
    // Shares ownership of the pixels last shown, so the next rendering can compare against them
    // even after the old tree is gone.
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;
    // The pulse of a linear progress bar without a value; 0 when there is none.
    guint tick = 0;

    std::vector<GtkWidget*> layers;  // innermost first (referenced)
    // The last widget of the chain, which is the content itself when no modifier needed a layer.
    // It is what the parent places, and it holds no reference of its own.
    GtkWidget* outer = nullptr;
    std::string name;

    // The widget the controllers below are attached to. It differs from `outer` for a moment when
    // the number of layers has changed, until syncGestures moves the gestures over.
    GtkWidget* gestureWidget = nullptr;
    GtkEventController* tap = nullptr;
    GtkEventController* longPress = nullptr;
    GtkEventController* drag = nullptr;
    GtkEventController* swipe = nullptr;  // pager
    // Set once the pointer has moved the minimum distance, so a press that stays below it reports
    // neither a change nor an end.
    bool dragRecognised = false;
    double dragStartX = 0, dragStartY = 0;
    // The last size told for each OnSizeChange modifier, by its index among the node's. An
    // allocation that repeats the size is not reported again.
    std::vector<std::pair<std::size_t, std::pair<int, int>>> reportedSizes;

    // Made in this rendering: nothing of it animates from an earlier look.
    bool fresh = true;
    // The values of the node's `.animation` modifiers at the last rendering.
    std::vector<std::shared_ptr<const ui::detail::Watched>> animatedValues;
    // Whether a widget of the record has ever animated (has a motion attached).
    bool moved = false;
};

// The animated properties of one widget and the frame-clock tick that plays
// them; attached to the widget, so it lives and dies with it.
struct WidgetMotion {
    // Made at the first animation of the property. The two offsets are always made together in
    // showOffset, and motionTick relies on that when it steps both after finding one of them
    // running.
    std::optional<Motion> opacity{};
    std::optional<Motion> offsetX{}, offsetY{};
    // 0 when no tick callback is installed. play() reads it to avoid a second one, and tickEnded
    // sets it back.
    guint tick = 0;
    std::shared_ptr<std::size_t> ticking;  // the host's count of installed ticks
};

struct PresentedLayer {
    GtkWidget* layer = nullptr;  // referenced
    GtkWidget* panel = nullptr;  // a sheet's panel (child of layer)
    GtkWidget* holder = nullptr;
};

// Gathered anew in each rendering, since the pointer leads into the tree being rendered.
struct ShownPresentation {
    const ui::Presentation* presentation;
    std::string identity;  // of the presented content
};

struct ShownAlert {
    const ui::AlertPresentation* alert;
    std::string key;
};

// The dialog is a top-level window, which GTK keeps alive until gtk_window_destroy, so no
// reference is taken here. `alert` is pointed at the current tree by each syncAlerts.
struct AlertEntry {
    GtkWidget* dialog = nullptr;
    const ui::AlertPresentation* alert = nullptr;
};

// The map's key is a bare address, which a later object may be given again. The weak pointer tells
// a living object from a dead one that used to be there.
struct PlatformEntry {
    std::weak_ptr<void> object;
    GtkWidget* widget = nullptr;  // referenced
};

// What a parent hands down to the nodes below it. The axis tells a spacer or divider which way its
// stack runs; the text alignment comes from the nearest modifier further out.
struct RenderContext {
    enum class Axis { none, vertical, horizontal };
    Axis axis = Axis::none;
    std::optional<ui::TextAlignment> textAlignment{};
};

}  // namespace

// Held by shared_ptr so that callbacks can keep weak pointers to it. A handler locks its pointer
// for as long as it runs, so the state survives even if the handler drops the host.
struct GtkHost::Impl : std::enable_shared_from_this<Impl> {
    GtkHostOptions options;
    GtkWindow* window = nullptr;
    GtkWidget* overlay = nullptr;    // referenced
    GtkWidget* rootLayer = nullptr;  // main child of the overlay
    std::shared_ptr<hw::SafeArea> safeArea = std::make_shared<hw::SafeArea>();
    std::unique_ptr<ui::Runtime> runtime;
    std::unordered_map<std::string, std::unique_ptr<Record>> records;
    std::uint64_t generation = 0;
    Counts counts;
    // One provider for each distinct CSS text, shared by the widgets that use it and kept until
    // the host goes.
    std::unordered_map<std::string, GtkCssProvider*> cssCache;
    // The tint classes made so far. The provider is rewritten from the whole set whenever one is
    // added.
    std::set<std::string> tints;
    GtkCssProvider* tintProvider = nullptr;

    std::vector<ShownPresentation> shown;
    std::vector<ShownAlert> shownAlerts;
    // In presentation order with the topmost at the back, which is the one that Escape and
    // dismissPresentation() look at.
    std::vector<const ui::Presentation*> lastPresentations;
    std::unordered_map<std::string, PresentedLayer> presented;
    std::map<std::string, AlertEntry> alerts;
    std::unordered_map<const void*, PlatformEntry> platformWidgets;
    std::unordered_map<std::string, GdkTexture*> textures;  // by file path or URL (referenced)
    // Paths and URLs that are not tried again, plus keys starting with "named:", which only keep
    // the message about a missing image from repeating.
    std::unordered_set<std::string> failedImages;
    // URLs being fetched, so that several images with the same URL share one request.
    std::unordered_set<std::string> pendingImages;
    std::unique_ptr<RemoteImageLoader> loader;
    GtkEventController* keys = nullptr;
    Size reportedSize{};
    // Shared with each WidgetMotion, so a tick that ends after the host is gone can still count
    // itself down.
    std::shared_ptr<std::size_t> ticking = std::make_shared<std::size_t>(0);
    // A view that reports its size has entered: lay out before the reactions.
    bool layoutNow = false;
    // While set, reportSize stores its callbacks in the list below instead of posting them to the
    // main queue; layOutNow runs them once the allocation is over.
    bool collectingReports = false;
    std::vector<std::function<void()>> collectedReports;

    ~Impl();
    void start(ui::Node root, Size size);
    void render(const Node& tree);
    std::vector<GtkWidget*> renderNode(const Node& node, const RenderContext& cx,
                                       const std::vector<const Modifier*>& inherited);
    void collect(const Node& node);
    Record& record(const Node& node);
    void buildContent(Record& r, const RenderContext& cx);
    void applyModifiers(Record& r, const RenderContext& cx);
    void syncGestures(Record& r);
    void destroyRecord(Record& r);
    void renderPresentations();
    void syncAlerts();
    GtkWidget* single(Record& r, const std::vector<GtkWidget*>& widgets, GtkOrientation orientation);
    void applyCss(GtkWidget* w, const std::string& css);
    void addTint(GtkWidget* w, const std::optional<Color>& tint);
    GdkTexture* namedTexture(const std::string& name, double& scale);
    void showTexture(Record& r, GdkTexture* texture, double scale, bool resizable);
    void remoteLoaded(const std::string& url, std::optional<std::string> bytes);
    GtkWidget* platformWidget(Record& r, const ui::PlatformViewArgs& args);
    void reportSize(const std::string& identity, std::size_t index, int w, int h);
    Record* find(const std::string& identity) const {
        auto it = records.find(identity);
        return it == records.end() ? nullptr : it->second.get();
    }
    void answer(const std::string& key, int response);
    void setWindowSize(int w, int h);
    void layOutNow();
    std::shared_ptr<WidgetMotion> motionOf(GtkWidget* w, bool create);
    void play(GtkWidget* w, const std::shared_ptr<WidgetMotion>& motion);
    void showOpacity(Record& r, GtkWidget* w, double target, const std::optional<ui::Animation>& animation);
    void showOffset(Record& r, GtkWidget* layer, hw::LayerLayout& settings,
                    const std::optional<ui::Animation>& animation);
};

namespace {

// ---- Gesture and signal data -----------------------------------------------

struct GestureData {
    // A signal finds its target anew each time, because the record may have been removed or given
    // a new node since the handler was connected. For an alert's response handler the identity is
    // the alert's key, and for the window's key handler it is empty.
    std::weak_ptr<GtkHost::Impl> host;
    std::string identity;
};
// GLib calls this when the handler is disconnected or its object goes, so each connection needs a
// GestureData of its own.
void dropGestureData(gpointer data, GClosure*) { delete static_cast<GestureData*>(data); }

// The record belongs to the host, so the caller's `keep` must stay in scope for as long as the
// record is used. The result is null when the host is gone or the identity is no longer rendered.
Record* recordOf(gpointer data, std::shared_ptr<GtkHost::Impl>& keep) {
    auto* g = static_cast<GestureData*>(data);
    keep = g->host.lock();
    return keep ? keep->find(g->identity) : nullptr;
}

template <class M>
const M* modifierOf(const Record& r) {
    return first<M>(r.mods);
}

void onTapReleased(GtkGestureClick* gesture, int, double, double, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    if (!r) return;
    const auto* tap = modifierOf<ui::OnTap>(*r);
    if (!tap || !tap->action) return;
    // Claiming the sequence cancels it for the other gestures along the widget chain, so a tap on
    // an inner view does not also fire the tap of the view around it.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    auto action = tap->action;  // the handler may end in a rebuild
    action();
}

void onLongPressed(GtkGestureLongPress*, double, double, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    if (!r) return;
    const auto* press = modifierOf<ui::OnLongPress>(*r);
    if (!press || !press->action) return;
    auto action = press->action;
    action();
}

void onDragBegin(GtkGestureDrag*, double x, double y, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    if (!r) return;
    // Each press starts unrecognised. The start point is kept because later signals only carry the
    // distance from it.
    r->dragRecognised = false;
    r->dragStartX = x;
    r->dragStartY = y;
}

// Holds the distance, the start and their sum: a start of (10, 20) with a distance of (5, -3) ends
// at (15, 17).
ui::DragValue dragValue(const Record& r, double dx, double dy) {
    return ui::DragValue{{dx, dy}, {r.dragStartX, r.dragStartY}, {r.dragStartX + dx, r.dragStartY + dy}};
}

void onDragUpdate(GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    if (!r) return;
    const auto* drag = modifierOf<ui::OnDrag>(*r);
    if (!drag) return;
    // The distance is measured in a straight line: with a minimum of 10, a move of (6, 8) is
    // exactly 10 and counts. Once recognised the drag stays so, even if the pointer comes back
    // close to the start.
    if (!r->dragRecognised && std::hypot(dx, dy) >= drag->minimumDistance) {
        r->dragRecognised = true;
        // A drag that runs alongside others leaves the sequence unclaimed, since claiming it would
        // cancel the gestures it is meant to accompany.
        if (!drag->simultaneous) gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    }
    if (!r->dragRecognised || !drag->onChanged) return;
    auto changed = drag->onChanged;
    changed(dragValue(*r, dx, dy));
}

void onDragEnd(GtkGestureDrag*, double dx, double dy, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    // A press that did not move far enough ends silently, as no change was reported for it either.
    if (!r || !r->dragRecognised) return;
    r->dragRecognised = false;
    const auto* drag = modifierOf<ui::OnDrag>(*r);
    if (!drag || !drag->onEnded) return;
    auto ended = drag->onEnded;
    ended(dragValue(*r, dx, dy));
}

void onButtonClicked(GtkButton*, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    if (!r || !r->node || r->node->kind() != NodeKind::button) return;
    // Copied out of the node, because running it may rebuild the tree and free the node while the
    // handler is still at work.
    auto action = r->node->args<ui::ButtonArgs>().action;
    if (action) action();
}

// Tags are stored plus one, because a missing entry reads as null: tag 0 is kept as 1 and comes
// back as 0. A page without a tag goes by its position.
int pageTag(GtkWidget* page, int index) {
    gpointer tag = g_object_get_data(G_OBJECT(page), kTagKey);
    return tag ? GPOINTER_TO_INT(tag) - 1 : index;
}

void onSwipe(GtkGestureSwipe*, double vx, double vy, gpointer data) {
    std::shared_ptr<GtkHost::Impl> keep;
    Record* r = recordOf(data, keep);
    if (!r || !r->node || r->node->kind() != NodeKind::pager || !r->part) return;
    // A swipe has to be more horizontal than vertical and reach 100 pixels per second. With vx =
    // -300 and vy = 50 it counts; with vx = -60 it is ignored.
    if (std::abs(vx) < std::abs(vy) || std::abs(vx) < 100) return;
    GtkStack* stack = GTK_STACK(r->part);
    GtkWidget* visible = gtk_stack_get_visible_child(stack);
    std::vector<GtkWidget*> pages;
    for (GtkWidget* c = gtk_widget_get_first_child(r->part); c; c = gtk_widget_get_next_sibling(c))
        pages.push_back(c);
    auto it = std::find(pages.begin(), pages.end(), visible);
    if (it == pages.end()) return;
    // A swipe to the left (negative vx) leads to the next page and one to the right to the
    // previous. From page 0 a swipe to the right gives -1, which the range check refuses.
    const long index = it - pages.begin() + (vx < 0 ? 1 : -1);
    if (index < 0 || index >= static_cast<long>(pages.size())) return;
    // Only the binding is written here; the stack turns the page when buildContent next finds the
    // selected tag. The binding is copied first, since setting it may replace the tree it lies in.
    auto selection = r->node->args<ui::PagerArgs>().selection;
    selection.set(pageTag(pages[index], static_cast<int>(index)));
}

}  // namespace

// ---- Construction ------------------------------------------------------------

GtkHost::Impl::~Impl() {
    // The runtime stops reporting before anything is taken apart. Weak pointers to the host no
    // longer lock at this point, so signals fired by the teardown find no host and return.
    if (runtime) runtime->setRebuildListener(nullptr);
    for (auto& [key, entry] : alerts)
        if (entry.dialog) gtk_window_destroy(GTK_WINDOW(entry.dialog));
    alerts.clear();
    for (auto& [id, r] : records) destroyRecord(*r);
    records.clear();
    for (auto& [key, p] : presented) {
        hw::detach(p.layer);
        g_object_unref(p.layer);
    }
    presented.clear();
    // The records have already given back their own references; this is the one the cache took.
    for (auto& [key, e] : platformWidgets) {
        hw::detach(e.widget);
        g_object_unref(e.widget);
    }
    if (keys && window) gtk_widget_remove_controller(GTK_WIDGET(window), keys);
    if (window && gtk_window_get_child(window) == overlay) gtk_window_set_child(window, nullptr);
    if (overlay) {
        hw::detach(overlay);
        g_object_unref(overlay);
    }
    for (auto& [css, provider] : cssCache) g_object_unref(provider);
    for (auto& [key, texture] : textures) g_object_unref(texture);
    loader.reset();
    // Comes last, since the nodes the records pointed to belong to its tree.
    runtime.reset();
}

// Builds the overlay and the root layer first, then the runtime, and ends with the first
// rendering. The overlay has to exist before render() runs, because layers and presentations are
// put into it.
void GtkHost::Impl::start(ui::Node root, Size size) {
    GdkDisplay* display = gdk_display_get_default();
    // The base style is installed once per display, however many hosts there are. The display owns
    // the provider through its data entry, so the style outlives the host that loaded it.
    if (display && !g_object_get_data(G_OBJECT(display), "twk-host-css")) {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, kHostCss, -1);
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_set_data_full(G_OBJECT(display), "twk-host-css", provider, g_object_unref);
    }

    overlay = own(gtk_overlay_new());
    hw::placeOverlayChildrenByHeightForWidth(GTK_OVERLAY(overlay));
    rootLayer = hw::layerNew();
    gtk_widget_add_css_class(rootLayer, "twk-root");
    gtk_overlay_set_child(GTK_OVERLAY(overlay), rootLayer);
    safeArea->root = rootLayer;
    safeArea->insets = options.safeArea;
    hw::LayerLayout settings;
    settings.inset = options.safeArea;
    settings.hit = true;
    hw::layerSetLayout(rootLayer, settings);
    // The layer belongs to the host, so its callback holds the host weakly; a strong pointer would
    // make a cycle and neither would be freed.
    hw::layerSetAllocated(rootLayer, [weak = weak_from_this()](int w, int h) {
        if (auto self = weak.lock()) self->setWindowSize(w, h);
    });
    // Needed before the first rendering, which may already ask for remote images.
    loader = std::make_unique<RemoteImageLoader>();

    runtime = std::make_unique<ui::Runtime>(std::move(root), ui::Window{size, options.safeArea});
    runtime->setRebuildListener([weak = weak_from_this()](const Node& tree) {
        if (auto self = weak.lock()) self->render(tree);
    });
    // The listener was set only after the runtime had been made, so the first tree is rendered by
    // hand.
    render(runtime->tree());
}

void GtkHost::Impl::setWindowSize(int w, int h) {
    // Called from the root layer's allocation, which may come with an empty size or before the
    // runtime exists; both are ignored.
    if (!runtime || w <= 0 || h <= 0) return;
    const Size size{static_cast<double>(w), static_cast<double>(h)};
    // Compared with its own record rather than the runtime's size, so the owner can hear of the
    // first real allocation even when it equals the size the runtime started with.
    if (size != reportedSize) {
        reportedSize = size;
        if (options.onSizeChange) options.onSizeChange(size);
    }
    const ui::Window& current = runtime->window();
    // An allocation that changes nothing stops here, so repeated layouts of the same size do not
    // set the window again.
    if (current.size == size && current.safeAreaInsets == options.safeArea) return;
    runtime->setWindow(ui::Window{size, options.safeArea});
}

GtkHost::GtkHost(GtkWindow* window, ui::Node root, GtkHostOptions options) : impl_(std::make_shared<Impl>()) {
    impl_->options = std::move(options);
    impl_->window = window;
    Size size = impl_->options.initialSize;
    // A window without a default size yields no positive width and height here, and the initial
    // size from the options stays in force.
    int w = 0, h = 0;
    gtk_window_get_default_size(window, &w, &h);
    if (w > 0 && h > 0) size = {static_cast<double>(w), static_cast<double>(h)};
    impl_->start(std::move(root), size);
    // start() has made the overlay by now, with the first tree already in it.
    gtk_window_set_child(window, impl_->overlay);

    // Escape ends a sheet, as pulling it down would.
    auto* keys = gtk_event_controller_key_new();
    g_signal_connect_data(
        keys, "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) -> gboolean {
            if (keyval != GDK_KEY_Escape) return FALSE;
            auto* g = static_cast<GestureData*>(data);
            auto host = g->host.lock();
            // Only the topmost presentation counts. If it is not a sheet, a sheet further down
            // stays open and FALSE lets the key travel on to other handlers.
            if (!host || host->lastPresentations.empty()) return FALSE;
            const ui::Presentation* last = host->lastPresentations.back();
            if (last->style != ui::Presentation::Style::sheet) return FALSE;
            // The flag is copied first, because setting it may rebuild the tree that `last` points
            // into.
            auto flag = last->isPresented;
            flag.set(false);
            return TRUE;
        }),
        new GestureData{impl_, {}}, dropGestureData, GConnectFlags(0));
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
    impl_->keys = keys;
}

// For an owner that puts widget() into a window itself. No key controller is installed in this
// form, so Escape is not handled.
GtkHost::GtkHost(ui::Node root, GtkHostOptions options) : impl_(std::make_shared<Impl>()) {
    impl_->options = std::move(options);
    impl_->start(std::move(root), impl_->options.initialSize);
}

GtkHost::~GtkHost() = default;

ui::Runtime& GtkHost::runtime() { return *impl_->runtime; }
GtkWidget* GtkHost::widget() const { return impl_->overlay; }
GtkOverlay* GtkHost::layers() const { return GTK_OVERLAY(impl_->overlay); }

// The insets are held in several places that must change together: the options, read by
// setWindowSize and the presentations, the shared object, read by layers that ignore the safe
// area, and the root layer's layout. The runtime comes last, so a rebuild started by it already
// finds the new values.
void GtkHost::setSafeArea(EdgeInsets insets) {
    impl_->options.safeArea = insets;
    impl_->safeArea->insets = insets;
    hw::LayerLayout settings = hw::layerLayout(impl_->rootLayer);
    settings.inset = insets;
    hw::layerSetLayout(impl_->rootLayer, settings);
    auto window = impl_->runtime->window();
    window.safeAreaInsets = insets;
    impl_->runtime->setWindow(window);
}

// Gives the outermost layer, while contentFor gives the widget inside all layers. Views and groups
// have no record, so their identities give null.
GtkWidget* GtkHost::widgetFor(const std::string& identity) const {
    const Record* r = impl_->find(identity);
    return r ? r->outer : nullptr;
}
GtkWidget* GtkHost::contentFor(const std::string& identity) const {
    const Record* r = impl_->find(identity);
    return r ? r->content : nullptr;
}

GtkWidget* GtkHost::widgetById(const std::string& accessibilityId) const {
    GtkWidget* found = nullptr;
    auto look = [&](const Node& root) {
        ui::forEachNode(root, [&](const Node& node, const std::vector<const Node*>&) {
            const Record* r = impl_->find(node.identity());
            if (r && r->name == accessibilityId) {
                found = r->outer;
                return false;
            }
            return true;
        });
    };
    look(impl_->runtime->tree());
    return found;
}

// With several alerts open this is the one whose key sorts first, the same one that answerAlert()
// answers.
GtkWidget* GtkHost::alertDialog() const {
    return impl_->alerts.empty() ? nullptr : impl_->alerts.begin()->second.dialog;
}

bool GtkHost::answerAlert(const std::string& label) {
    if (impl_->alerts.empty()) return false;
    auto& [key, entry] = *impl_->alerts.begin();
    const auto& buttons = entry.alert->alert.buttons;
    // The position of a button is its response id, as set in syncAlerts, so this takes the same
    // path as a click. The response handler runs inside the call and may erase the entry, which is
    // why the function returns without touching it again.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].label != label) continue;
        gtk_dialog_response(GTK_DIALOG(entry.dialog), static_cast<int>(i));
        return true;
    }
    // An alert without buttons was given a single OK with response 0.
    if (buttons.empty() && label == "OK") {
        gtk_dialog_response(GTK_DIALOG(entry.dialog), 0);
        return true;
    }
    return false;
}

// Clears the flag of the topmost presentation whatever its style, where Escape acts on sheets
// only.
bool GtkHost::dismissPresentation() {
    if (impl_->lastPresentations.empty()) return false;
    auto flag = impl_->lastPresentations.back()->isPresented;
    flag.set(false);
    return true;
}

// The number of running animations changes between renderings, so it is read from the shared
// counter at the moment of the call.
GtkHost::Counts GtkHost::counts() const {
    Counts c = impl_->counts;
    c.animating = *impl_->ticking;
    return c;
}

// ---- Rendering ---------------------------------------------------------------

void GtkHost::Impl::render(const Node& tree) {
    // A new number for this pass. record() stamps it on each record it reaches, and the sweep
    // further down removes those that still carry an older one.
    ++generation;
    ++counts.renders;
    // Both lists point into the previous tree, so they are emptied before the walk fills them
    // again.
    shown.clear();
    shownAlerts.clear();
    RenderContext cx;
    auto widgets = renderNode(tree, cx, {});
    GtkWidget* main = single(*[&]() -> Record* {
        // The root's holder lives with the root layer: a record of its own.
        auto& r = records["/"];
        if (!r) {
            r = std::make_unique<Record>();
            r->identity = "/";
        }
        r->generation = generation;
        return r.get();
    }(), widgets, GTK_ORIENTATION_VERTICAL);
    // A root that does not expand sits in the middle of the window; a flexible one fills it.
    if (main) place(main, GTK_ALIGN_CENTER, GTK_ALIGN_CENTER);
    hw::layerSetChildren(rootLayer, {}, main, {});

    // Must come before the sweep: presented content has its records in the same map, and they
    // would count as departed if they had not been reached yet.
    renderPresentations();

    // The ids are gathered first, because erasing an entry would invalidate the iterator of the
    // loop over the map.
    std::vector<std::string> departed;
    for (auto& [id, r] : records)
        if (r->generation != generation) departed.push_back(id);
    for (const auto& id : departed) {
        destroyRecord(*records[id]);
        records.erase(id);
    }
    // A platform widget is dropped from the cache only when its object is dead and no parent holds
    // it. This follows the sweep, which is what takes the widget out of the places that have left
    // the tree.
    for (auto it = platformWidgets.begin(); it != platformWidgets.end();) {
        if (it->second.object.expired() && !gtk_widget_get_parent(it->second.widget)) {
            g_object_unref(it->second.widget);
            it = platformWidgets.erase(it);
        } else {
            ++it;
        }
    }
    // Last of the three, since presented content may have added alerts of its own to the list.
    syncAlerts();
    // The flag is cleared before the layout runs, because a report delivered there may render
    // again and set it anew.
    if (std::exchange(layoutNow, false)) layOutNow();
}

// A view that measures itself learns its first size in the rebuild that
// made it, as the toolkit's layout pass tells it, before the reactions of
// that rebuild run (an appearance that queues work sees the size stored
// first). GTK would lay it out at its next frame, after those: so the host's
// widget is laid out here, at the size it has.
void GtkHost::Impl::layOutNow() {
    GtkWidget* parent = gtk_widget_get_parent(overlay);
    // Before the host is on screen GTK's ordinary layout pass does this work, and the reports go
    // through the main queue.
    if (!parent || !gtk_widget_get_mapped(overlay)) return;
    const int width = gtk_widget_get_width(overlay), height = gtk_widget_get_height(overlay);
    if (width <= 0 || height <= 0) return;
    // The overlay may not lie at its parent's origin. Its present position is read back and given
    // to the allocation, since a null transform would move it to the corner. gtk_widget_allocate
    // takes over the transform.
    graphene_matrix_t matrix;
    GskTransform* transform = nullptr;
    if (gtk_widget_compute_transform(overlay, parent, &matrix)) transform = gsk_transform_matrix(nullptr, &matrix);
    int minimum = 0, natural = 0;
    // GTK expects a widget to be measured before it is allocated, the height for the width it will
    // get. Only the call matters; the results are not used.
    gtk_widget_measure(overlay, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    gtk_widget_measure(overlay, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    // The allocation makes the layers call reportSize, and the flag turns those calls into entries
    // in the list, so no handler runs in the middle of the layout.
    collectingReports = true;
    gtk_widget_allocate(overlay, width, height, -1, transform);
    collectingReports = false;
    // Moved into a local list, since a report may set state, render and lay out again, which fills
    // the member list while this loop is still running.
    auto reports = std::move(collectedReports);
    collectedReports.clear();
    for (auto& report : reports) report();
}

void GtkHost::Impl::collect(const Node& node) {
    // Alerts are numbered whether they are shown or not, so a key does not depend on the others:
    // the second alert of a node ends in #alert1 both when the first is open and when it is
    // closed.
    std::size_t alertIndex = 0;
    for (const auto& m : node.modifiers()) {
        if (const auto* a = std::get_if<ui::AlertPresentation>(&m)) {
            if (a->presented) shownAlerts.push_back({a, node.identity() + "#alert" + std::to_string(alertIndex)});
            ++alertIndex;
        } else if (const auto* p = std::get_if<ui::Presentation>(&m)) {
            if (p->presented) shown.push_back({p, p->presented->identity()});
        }
    }
}

// Gives back the widgets the parent is to place: none for an empty node or a view without a body,
// one for a node with a widget of its own, and any number for a group.
std::vector<GtkWidget*> GtkHost::Impl::renderNode(const Node& node, const RenderContext& outer,
                                                  const std::vector<const Modifier*>& inherited) {
    // Done before views and groups are resolved, since they can present things although they have
    // no widget. Only the node's own modifiers are read, so an alert on a group is found once, not
    // once for each child that inherits it.
    collect(node);
    std::vector<const Modifier*> mods;
    mods.reserve(node.modifiers().size() + inherited.size());
    // Own modifiers first, inherited ones after them: the list runs from the inside out, and
    // applyModifiers wraps the widget in that order. If a view has a background and its body has
    // padding, the background covers the padding.
    for (const auto& m : node.modifiers()) mods.push_back(&m);
    mods.insert(mods.end(), inherited.begin(), inherited.end());

    RenderContext cx = outer;
    // The nearest alignment replaces the one from further out, for this node and everything below
    // it.
    if (const auto* a = first<ui::MultilineTextAlignment>(mods)) cx.textAlignment = a->alignment;

    switch (node.kind()) {
        case NodeKind::empty: return {};
        case NodeKind::group: {
            // A group has no widget: its children join the parent, each with
            // the group's modifiers.
            std::vector<GtkWidget*> out;
            // Nested groups flatten themselves: the modifiers collected so far go down with each
            // child and the resulting widgets are joined into one list.
            for (const auto& child : node.children()) {
                auto ws = renderNode(child, cx, mods);
                out.insert(out.end(), ws.begin(), ws.end());
            }
            return out;
        }
        case NodeKind::view:
            // A view draws as its body, with the view's modifiers outside the body's.
            if (node.children().empty()) return {};
            return renderNode(node.children()[0], cx, mods);
        default: break;
    }

    // The steps depend on each other: building reads the modifiers (a label looks for FixedSize),
    // the modifiers wrap the finished content, and the gestures need the outermost widget. The
    // record stays in place while children add theirs, as the map holds it by pointer.
    Record& r = record(node);
    r.mods = std::move(mods);
    buildContent(r, cx);
    applyModifiers(r, cx);
    syncGestures(r);
    // Stored plus one for pageTag, which takes null to mean no tag. The entry is cleared when the
    // modifier is gone, because the widget is reused and would keep the old tag.
    if (const auto* tag = first<ui::Tag>(r.mods))
        g_object_set_data(G_OBJECT(r.outer), kTagKey, GINT_TO_POINTER(tag->value + 1));
    else
        g_object_set_data(G_OBJECT(r.outer), kTagKey, nullptr);
    return {r.outer};
}

// Finds or makes the record for a node and stamps it with the current generation, which is what
// keeps it from being swept at the end of the pass.
Record& GtkHost::Impl::record(const Node& node) {
    auto& slot = records[node.identity()];
    // A new record keeps fresh = true during its first rendering, so it shows its first look
    // without animation. From the second rendering on its changes may animate.
    if (!slot) {
        slot = std::make_unique<Record>();
        slot->identity = node.identity();
        slot->kind = node.kind();
    } else {
        slot->fresh = false;
    }
    // Updated for old records as well, since the previous tree and its nodes do not last.
    slot->node = &node;
    slot->generation = generation;
    return *slot;
}

// Turns a list of widgets into one for parents that take a single child. A lone widget is returned
// as it is; for none or several a box is returned, made once and kept in the record.
GtkWidget* GtkHost::Impl::single(Record& r, const std::vector<GtkWidget*>& widgets, GtkOrientation orientation) {
    if (widgets.size() == 1) {
        // The widget may still sit in the box from an earlier rendering with several children, so
        // the box is emptied to free it for its new parent.
        if (r.holder) hw::boxSetChildren(r.holder, {});
        return widgets[0];
    }
    if (!r.holder) r.holder = own(hw::boxNew(orientation, static_cast<int>(kDefaultSpacing)));
    // Inflexible children are centred across the box and fill their share along it.
    for (GtkWidget* w : widgets)
        place(w, orientation == GTK_ORIENTATION_VERTICAL ? GTK_ALIGN_CENTER : GTK_ALIGN_FILL,
              orientation == GTK_ORIENTATION_VERTICAL ? GTK_ALIGN_FILL : GTK_ALIGN_CENTER);
    hw::boxSetChildren(r.holder, widgets);
    return r.holder;
}

// Puts a style text on a single widget through a provider of its own. Providers are shared by
// text, so comparing two pointers is enough to see whether anything changed, and an unchanged
// widget is not restyled.
void GtkHost::Impl::applyCss(GtkWidget* w, const std::string& css) {
    auto* current = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(w), "twk-css"));
    GtkCssProvider* wanted = nullptr;
    if (!css.empty()) {
        auto& cached = cssCache[css];
        if (!cached) {
            cached = gtk_css_provider_new();
            gtk_css_provider_load_from_data(cached, css.c_str(), -1);
        }
        wanted = cached;
    }
    if (current == wanted) return;
    // Providers for one widget go through GtkStyleContext, which newer GTK 4 releases mark as
    // deprecated; the pair of macros keeps the build quiet about it.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStyleContext* context = gtk_widget_get_style_context(w);
    if (current) gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(current));
    // One step above the base style's priority, so a colour or background from a modifier wins
    // over kHostCss, for example over the transparent background of a button.
    if (wanted)
        gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(wanted), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // The widget keeps its own reference to the provider under this key, which lets the next call
    // find it and take it off again.
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_set_data_full(G_OBJECT(w), "twk-css", wanted ? g_object_ref(wanted) : nullptr, g_object_unref);
}

// Progress bars draw with inner widgets a widget's own provider does not
// reach: their tint is a class of the display's style.
void GtkHost::Impl::addTint(GtkWidget* w, const std::optional<Color>& tint) {
    const char* old = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "twk-tint"));
    std::string wanted;
    if (tint) {
        char name[32];
        auto channel = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        // The class is named after the colour in hexadecimal: Color{0, 122 / 255.0, 1, 1} gives
        // twk-tint-007affff. Colours that round to the same four bytes share a class.
        std::snprintf(name, sizeof name, "twk-tint-%02x%02x%02x%02x", channel(tint->red), channel(tint->green),
                      channel(tint->blue), channel(tint->alpha));
        wanted = name;
        // Only a colour not seen before touches the provider. Loading replaces the provider's
        // whole content, so the rules for all earlier tints are written out again as well.
        if (tints.insert(wanted).second) {
            std::string css;
            for (const auto& t : tints) {
                // The prefix twk-tint- is 9 characters long and the rest is the colour. For
                // 007affff the shifts give 0, 7a (122), ff and ff, each divided by 255 to get back
                // to the 0..1 range.
                const unsigned v = static_cast<unsigned>(std::stoul(t.substr(9), nullptr, 16));
                const Color c{(v >> 24 & 0xFF) / 255.0, (v >> 16 & 0xFF) / 255.0, (v >> 8 & 0xFF) / 255.0,
                              (v & 0xFF) / 255.0};
                css += "progressbar." + t + " > trough > progress { background-color:" + cssColor(c) +
                       "; border-color:" + cssColor(c) + "; }\n";
            }
            if (!tintProvider) {
                tintProvider = gtk_css_provider_new();
                gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(tintProvider),
                                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
            }
            gtk_css_provider_load_from_data(tintProvider, css.c_str(), -1);
        }
    }
    // Without a tint `wanted` is empty, which removes an old class and adds none. `old` is owned
    // by the widget's data and is freed by the last line, so it must not be used after that.
    if (old && wanted == old) return;
    if (old) gtk_widget_remove_css_class(w, old);
    if (!wanted.empty()) gtk_widget_add_css_class(w, wanted.c_str());
    g_object_set_data_full(G_OBJECT(w), "twk-tint", wanted.empty() ? nullptr : g_strdup(wanted.c_str()), g_free);
}

// ---- Images ----------------------------------------------------------------

GdkTexture* GtkHost::Impl::namedTexture(const std::string& name, double& scale) {
    namespace fs = std::filesystem;
    if (name.empty() || options.resources.empty()) return nullptr;
    std::vector<std::pair<std::string, double>> candidates;
    for (const char* ext : {".png", ".jpg", ".jpeg"}) {
        candidates.emplace_back(name + "@3x" + ext, 3.0);
        candidates.emplace_back(name + "@2x" + ext, 2.0);
    }
    for (const char* ext : {".png", ".jpg", ".jpeg", ".svg", ".webp", ".gif"}) candidates.emplace_back(name + ext, 1.0);
    candidates.emplace_back(name, 1.0);
    for (const auto& [file, s] : candidates) {
        const fs::path path = options.resources / file;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) continue;
        const std::string key = path.string();
        scale = s;
        // Textures are kept by path until the host goes. The caller gets a borrowed pointer and
        // must not release it.
        if (auto it = textures.find(key); it != textures.end()) return it->second;
        // A file that could not be decoded is not read again; the search goes on with the next
        // candidate.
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
    // The insertion succeeds only the first time, so a missing image is logged once and not in
    // each rendering.
    if (failedImages.insert("named:" + name).second)
        g_message("no image named \"%s\" in %s", name.c_str(), options.resources.string().c_str());
    return nullptr;
}

// Puts a texture into the record's picture and gives the layer around it the matching size. The
// texture may be null, which leaves the picture empty with no fixed size.
void GtkHost::Impl::showTexture(Record& r, GdkTexture* texture, double scale, bool resizable) {
    GtkPicture* picture = GTK_PICTURE(r.part);
    if (gtk_picture_get_paintable(picture) != GDK_PAINTABLE(texture))
        gtk_picture_set_paintable(picture, texture ? GDK_PAINTABLE(texture) : nullptr);
    hw::LayerLayout settings;
    // Pixels are divided by the file's scale: a @3x file 300 pixels wide is shown 100 wide. A
    // resizable image gets no size here and expands instead, so its surroundings decide.
    if (!resizable && texture) {
        settings.width = gdk_texture_get_width(texture) / scale;
        settings.height = gdk_texture_get_height(texture) / scale;
    }
    hw::layerSetLayout(r.content, settings);
    setExpand(r.content, resizable, resizable);
}

void GtkHost::Impl::remoteLoaded(const std::string& url, std::optional<std::string> bytes) {
    // Removed on failure too, so the entry says only that a request is under way; failures are
    // remembered in their own set.
    pendingImages.erase(url);
    GdkTexture* texture = nullptr;
    if (bytes) {
        // g_bytes_new copies the data, so the texture does not depend on `bytes` staying alive.
        GBytes* data = g_bytes_new(bytes->data(), bytes->size());
        GError* error = nullptr;
        texture = gdk_texture_new_from_bytes(data, &error);
        g_bytes_unref(data);
        if (!texture) {
            g_message("image at %s could not be decoded: %s", url.c_str(), error ? error->message : "unknown error");
            g_clear_error(&error);
        }
    }
    // The URL is not fetched again by this host, and the images that asked for it keep their empty
    // placeholder.
    if (!texture) {
        failedImages.insert(url);
        return;
    }
    textures[url] = texture;
    // Each image that shows this URL is updated directly, without a rebuild. Records that have
    // turned to another URL or variant since the request are passed over. A downloaded pixel
    // counts as one unit of length.
    for (auto& [id, r] : records) {
        if (r->variant != Variant::remoteImage || r->imageKey != url || !r->node) continue;
        showTexture(*r, texture, 1.0, r->node->args<ui::ImageArgs>().resizable);
    }
}

GtkWidget* GtkHost::Impl::platformWidget(Record& r, const ui::PlatformViewArgs& args) {
    // A platform object has one widget for its whole life. When its node moves to another place in
    // the tree, the same widget comes back and keeps its state.
    const void* key = args.object.get();
    if (key) {
        auto it = platformWidgets.find(key);
        if (it != platformWidgets.end() && !it->second.object.expired()) return it->second.widget;
        // The address is known but the object behind it is dead, so the entry belongs to a former
        // object and is removed before a widget is made for the new one.
        if (it != platformWidgets.end()) {
            hw::detach(it->second.widget);
            g_object_unref(it->second.widget);
            platformWidgets.erase(it);
        }
    }
    auto provider = options.platformViews.find(args.type);
    GtkWidget* widget = provider != options.platformViews.end() && provider->second ? provider->second(args) : nullptr;
    if (!widget) {
        // No provider: a visible stand-in naming the view, never a crash.
        r.variant = Variant::placeholder;
        GtkWidget* label = gtk_label_new(("[" + args.type + "]").c_str());
        return label;
    }
    ++counts.created;
    g_object_ref_sink(widget);
    if (key) platformWidgets[key] = PlatformEntry{args.object, GTK_WIDGET(g_object_ref(widget))};
    g_object_unref(widget);  // the record takes its own reference below
    return widget;
}

// ---- Content ---------------------------------------------------------------

void GtkHost::Impl::buildContent(Record& r, const RenderContext& cx) {
    // Makes or updates the node's own widget and renders its children into it. A widget is created
    // only when there is none or when another form is needed; otherwise the case writes the node's
    // values over those of the last pass, because a reused widget keeps whatever is not set again.
    const Node& node = *r.node;
    // Swaps the content widget. The old one is taken out of its parent and released, and `part`
    // and `dots` are cleared because they were children of it. `holder` is left alone, since the
    // record holds a reference to it separately.
    auto replace = [&](GtkWidget* widget, Variant variant) {
        if (r.content) {
            if (r.tick) gtk_widget_remove_tick_callback(r.content, r.tick);
            hw::detach(r.content);
            g_object_unref(r.content);
            ++counts.destroyed;
        }
        r.tick = 0;
        r.part = r.dots = nullptr;
        r.imageKey.clear();
        r.pixels.reset();
        r.content = own(widget);
        r.variant = variant;
        ++counts.created;
    };
    // Only the axis changes for the children; the text alignment is handed on as it came.
    auto childContext = [&](RenderContext::Axis axis) {
        RenderContext c = cx;
        c.axis = axis;
        return c;
    };
    // Children inherit no modifiers here, unlike those of a group: the modifiers of a node with a
    // widget are applied once, around that widget.
    auto renderChildren = [&](const RenderContext& c) {
        std::vector<GtkWidget*> out;
        for (const auto& child : node.children()) {
            auto ws = renderNode(child, c, {});
            out.insert(out.end(), ws.begin(), ws.end());
        }
        return out;
    };

    switch (node.kind()) {
        case NodeKind::vstack:
        case NodeKind::lazyVStack: {
            const auto& a = node.args<ui::VStackArgs>();
            if (!r.content) replace(hw::boxNew(GTK_ORIENTATION_VERTICAL, 0), Variant::none);
            // The lazy stacks share this code and build all their children at once. GTK takes
            // whole pixels, so a spacing of 7.5 becomes 7.
            gtk_box_set_spacing(GTK_BOX(r.content), static_cast<int>(a.spacing.value_or(kDefaultSpacing)));
            auto children = renderChildren(childContext(RenderContext::Axis::vertical));
            // The stack's alignment acts across it. Along it children fill the room the box gives
            // them, which is how a flexible child takes up what is left.
            for (GtkWidget* w : children) place(w, toAlign(a.alignment), GTK_ALIGN_FILL);
            hw::boxSetChildren(r.content, children);
            break;
        }
        case NodeKind::hstack:
        case NodeKind::lazyHStack: {
            const auto& a = node.args<ui::HStackArgs>();
            if (!r.content) replace(hw::boxNew(GTK_ORIENTATION_HORIZONTAL, 0), Variant::none);
            gtk_box_set_spacing(GTK_BOX(r.content), static_cast<int>(a.spacing.value_or(kDefaultSpacing)));
            auto children = renderChildren(childContext(RenderContext::Axis::horizontal));
            // The same as in a vertical stack with the axes exchanged.
            for (GtkWidget* w : children) place(w, GTK_ALIGN_FILL, toAlign(a.alignment));
            hw::boxSetChildren(r.content, children);
            break;
        }
        case NodeKind::zstack: {
            const auto& a = node.args<ui::ZStackArgs>();
            if (!r.content) {
                replace(hw::layerNew(), Variant::none);
                hw::LayerLayout settings;
                settings.stack = true;
                hw::layerSetLayout(r.content, settings);
            }
            auto children = renderChildren(childContext(RenderContext::Axis::none));
            // Both axes follow the stack's alignment; a flexible child still fills the whole
            // layer.
            for (GtkWidget* w : children) place(w, horizontalOf(a.alignment), verticalOf(a.alignment));
            hw::layerSetChildren(r.content, {}, nullptr, children);
            break;
        }
        case NodeKind::text: {
            const std::string& text = node.args<ui::TextArgs>().text;
            if (text.empty()) {
                // An empty text takes no room (a label keeps a line's height).
                if (r.variant != Variant::emptyText) replace(hw::boxNew(GTK_ORIENTATION_VERTICAL, 0), Variant::emptyText);
                break;
            }
            // An empty text is shown as a box, which cannot turn into a label, so the first real
            // text needs a new widget.
            if (!r.content || r.variant == Variant::emptyText) {
                replace(gtk_label_new(nullptr), Variant::none);
                gtk_label_set_wrap(GTK_LABEL(r.content), TRUE);
                gtk_label_set_wrap_mode(GTK_LABEL(r.content), PANGO_WRAP_WORD_CHAR);
            }
            GtkLabel* label = GTK_LABEL(r.content);
            // The label is left alone when the text is the same, which spares it a new layout.
            if (text != gtk_label_get_text(label)) gtk_label_set_text(label, text.c_str());
            const auto alignment = cx.textAlignment.value_or(ui::TextAlignment::leading);
            // Two settings are needed: justify lines up the rows of a wrapped text with each
            // other, while xalign places the whole text in a label that is wider than it.
            gtk_label_set_justify(label, alignment == ui::TextAlignment::center   ? GTK_JUSTIFY_CENTER
                                         : alignment == ui::TextAlignment::trailing ? GTK_JUSTIFY_RIGHT
                                                                                    : GTK_JUSTIFY_LEFT);
            gtk_label_set_xalign(label, alignment == ui::TextAlignment::center     ? 0.5f
                                        : alignment == ui::TextAlignment::trailing ? 1.f
                                                                                   : 0.f);
            // A text fixed in its horizontal size keeps its full width instead of breaking into
            // lines. Set in each pass, so wrapping returns when the modifier goes.
            const auto* fixed = first<ui::FixedSize>(r.mods);
            gtk_label_set_wrap(label, !(fixed && fixed->horizontal));
            break;
        }
        case NodeKind::image: {
            const auto& a = node.args<ui::ImageArgs>();
            if (a.source == ui::ImageSource::systemSymbol) {
                if (r.variant != Variant::symbolImage) replace(gtk_image_new(), Variant::symbolImage);
                const std::string icon = iconNameForSymbol(a.name);
                // The key holds the icon name, not the symbol, so two symbols with the same icon
                // do not reload it.
                if (r.imageKey != icon) {
                    gtk_image_set_from_icon_name(GTK_IMAGE(r.content), icon.c_str());
                    r.imageKey = icon;
                }
                // A resizable symbol takes the size of its frame; otherwise the
                // font's size (through the CSS icon size).
                int size = -1;
                if (a.resizable)
                    if (const auto* f = first<ui::Frame>(r.mods); f && (f->width || f->height))
                        size = static_cast<int>(std::lround(std::min(f->width.value_or(*f->height),
                                                                     f->height.value_or(*f->width))));
                gtk_image_set_pixel_size(GTK_IMAGE(r.content), size);
                break;
            }
            const Variant variant = a.source == ui::ImageSource::named    ? Variant::namedImage
                                    : a.source == ui::ImageSource::remote ? Variant::remoteImage
                                                                          : Variant::renderedImage;
            // Another kind of source gets a new layer and picture, so no picture or size of the
            // former kind is left over.
            if (r.variant != variant) {
                replace(hw::layerNew(), variant);
                r.part = gtk_picture_new();
                gtk_picture_set_can_shrink(GTK_PICTURE(r.part), TRUE);
                hw::layerSetChildren(r.content, {}, r.part, {});
            }
            // The picture fills its layer and ignores the aspect ratio; the size of the layer is
            // what keeps an image that is not resizable in proportion.
            gtk_picture_set_content_fit(GTK_PICTURE(r.part), GTK_CONTENT_FIT_FILL);
            if (variant == Variant::namedImage) {
                double scale = 1;
                GdkTexture* texture = namedTexture(a.name, scale);
                showTexture(r, texture, scale, a.resizable);
            } else if (variant == Variant::remoteImage) {
                r.imageKey = a.name;
                auto it = textures.find(a.name);
                if (it != textures.end()) {
                    showTexture(r, it->second, 1.0, a.resizable);
                } else {
                    showTexture(r, nullptr, 1.0, a.resizable);  // an empty placeholder until it arrives
                    // The insertion succeeds only for the first image that asks, so a URL is
                    // fetched once however many images show it. A URL that failed before is not
                    // asked for.
                    if (!failedImages.count(a.name) && pendingImages.insert(a.name).second) {
                        loader->fetch(a.name, [weak = weak_from_this()](const std::string& url,
                                                                         std::optional<std::string> bytes) {
                            if (auto self = weak.lock()) self->remoteLoaded(url, std::move(bytes));
                        });
                    }
                }
            } else {
                const auto& image = a.image;
                // The same buffer is recognised by its pointer without looking at the bytes. A new
                // buffer with equal content counts as the same too, which spares a new texture.
                const bool same = image && r.pixels && image->rgba &&
                                  (r.pixels == image->rgba || *r.pixels == *image->rgba);
                if (!same) {
                    GdkTexture* texture = nullptr;
                    // Each pixel takes four bytes, so an image of 2 by 3 needs at least 24. A
                    // shorter buffer gives an empty picture, because the texture would otherwise
                    // read past its end. The cast makes the product a size_t before it can
                    // overflow an int.
                    if (image && image->rgba && image->pixelWidth > 0 && image->pixelHeight > 0 &&
                        image->rgba->size() >= static_cast<std::size_t>(image->pixelWidth) * image->pixelHeight * 4) {
                        GBytes* bytes = g_bytes_new(image->rgba->data(), image->rgba->size());
                        texture = gdk_memory_texture_new(image->pixelWidth, image->pixelHeight, GDK_MEMORY_R8G8B8A8,
                                                         bytes, static_cast<gsize>(image->pixelWidth) * 4);
                        g_bytes_unref(bytes);
                    }
                    gtk_picture_set_paintable(GTK_PICTURE(r.part), texture ? GDK_PAINTABLE(texture) : nullptr);
                    // The picture has taken its own reference, so the one from the creation is
                    // given back.
                    if (texture) g_object_unref(texture);
                    r.pixels = image ? image->rgba : nullptr;
                }
                hw::LayerLayout settings;
                // The image brings its logical size with it, separate from the number of pixels,
                // so no scale is applied here.
                if (!a.resizable && image && image->width > 0 && image->height > 0) {
                    settings.width = image->width;
                    settings.height = image->height;
                }
                hw::layerSetLayout(r.content, settings);
                setExpand(r.content, a.resizable, a.resizable);
            }
            break;
        }
        case NodeKind::color: {
            if (!r.content) replace(hw::shapeNew(), Variant::none);
            const Color c = node.args<ui::ColorArgs>().color;
            hw::ShapeStyle settings;
            settings.fill = c;
            settings.hit = c.alpha > 0;
            hw::shapeSetStyle(r.content, settings);
            // A colour has no size of its own and takes all the room it gets; a frame modifier
            // puts a layer around it that limits it.
            setExpand(r.content, true, true);
            break;
        }
        case NodeKind::shape: {
            if (!r.content) replace(hw::shapeNew(), Variant::none);
            const auto& a = node.args<ui::ShapeArgs>();
            // Starts from the defaults in each pass, so a stroke or trim that the node no longer
            // has does not stay behind on the reused widget.
            hw::ShapeStyle settings;
            settings.path = shapePath(a.shape.kind);
            settings.cornerRadius = a.shape.cornerRadius;
            settings.fill = a.fill;
            if (a.stroke) {
                settings.stroke = a.stroke->color;
                settings.lineWidth = a.stroke->lineWidth;
            }
            settings.trimFrom = a.trimFrom;
            settings.trimTo = a.trimTo;
            hw::shapeSetStyle(r.content, settings);
            setExpand(r.content, true, true);
            break;
        }
        case NodeKind::spacer: {
            if (!r.content) replace(hw::boxNew(GTK_ORIENTATION_VERTICAL, 0), Variant::none);
            const int length = static_cast<int>(node.args<ui::SpacerArgs>().minLength.value_or(kDefaultSpacerLength));
            // In a stack the spacer has its minimum length and grows along the stack only.
            // Anywhere else it has no direction, so it has no minimum and grows both ways.
            switch (cx.axis) {
                case RenderContext::Axis::vertical:
                    gtk_widget_set_size_request(r.content, -1, length);
                    setExpand(r.content, false, true);
                    break;
                case RenderContext::Axis::horizontal:
                    gtk_widget_set_size_request(r.content, length, -1);
                    setExpand(r.content, true, false);
                    break;
                case RenderContext::Axis::none:
                    gtk_widget_set_size_request(r.content, -1, -1);
                    setExpand(r.content, true, true);
                    break;
            }
            break;
        }
        case NodeKind::divider: {
            // The line runs across its stack: in a horizontal stack it is vertical. It expands
            // along its own length and not in its thickness, and a change of direction brings a
            // new separator.
            const bool vertical = cx.axis == RenderContext::Axis::horizontal;
            const GtkOrientation o = vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
            if (!r.content || gtk_orientable_get_orientation(GTK_ORIENTABLE(r.content)) != o)
                replace(gtk_separator_new(o), Variant::none);
            setExpand(r.content, vertical ? std::optional<bool>(false) : std::optional<bool>(true),
                      vertical ? std::optional<bool>(true) : std::optional<bool>(false));
            break;
        }
        case NodeKind::scrollView: {
            const auto& a = node.args<ui::ScrollViewArgs>();
            const bool vertical = a.axis == ui::Axis::vertical;
            if (!r.content) {
                replace(gtk_scrolled_window_new(), Variant::none);
                // The viewport is made by hand, where the scrolled window would add one by itself,
                // in order to switch off scrolling to whatever child gets the focus.
                r.part = gtk_viewport_new(nullptr, nullptr);
                gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(r.part), FALSE);
                gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(r.content), r.part);
            }
            // EXTERNAL still scrolls but shows no bar. NEVER on the other axis makes the content
            // fit the scroll view in that direction.
            const GtkPolicyType shown = a.showsIndicators ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL;
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(r.content), vertical ? GTK_POLICY_NEVER : shown,
                                           vertical ? shown : GTK_POLICY_NEVER);
            setExpand(r.content, true, true);
            const GtkOrientation o = vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
            if (!r.holder) r.holder = own(hw::boxNew(o, static_cast<int>(kDefaultSpacing)));
            auto children = renderChildren(childContext(vertical ? RenderContext::Axis::vertical
                                                                 : RenderContext::Axis::horizontal));
            for (GtkWidget* w : children)
                place(w, vertical ? GTK_ALIGN_CENTER : GTK_ALIGN_FILL, vertical ? GTK_ALIGN_FILL : GTK_ALIGN_CENTER);
            hw::boxSetChildren(r.holder, children);
            // Along the scroll axis the box keeps its own length and starts at the beginning;
            // across it fills the viewport, which gives the children the room to be centred in.
            gtk_widget_set_halign(r.holder, vertical ? GTK_ALIGN_FILL : GTK_ALIGN_START);
            gtk_widget_set_valign(r.holder, vertical ? GTK_ALIGN_START : GTK_ALIGN_FILL);
            if (gtk_viewport_get_child(GTK_VIEWPORT(r.part)) != r.holder) {
                hw::detach(r.holder);
                gtk_viewport_set_child(GTK_VIEWPORT(r.part), r.holder);
            }
            break;
        }
        case NodeKind::lazyVGrid:
        case NodeKind::lazyHGrid: {
            const auto& a = node.args<ui::GridArgs>();
            const bool vertical = node.kind() == NodeKind::lazyVGrid;
            const bool adaptive = std::any_of(a.items.begin(), a.items.end(), [](const ui::GridItem& i) {
                return i.sizing == ui::GridItem::Sizing::adaptive;
            });
            // The number of columns of a vertical grid or rows of a horizontal one. It is at least
            // 1, because the position of each child is divided by it.
            const int lines = std::max<int>(1, static_cast<int>(a.items.size()));
            // The gap between the lines comes from the first item and applies to all of them; the
            // gap in the other direction comes from the grid itself.
            const int lineSpacing =
                static_cast<int>(a.items.empty() ? kDefaultSpacing : a.items[0].spacing.value_or(kDefaultSpacing));
            const int crossSpacing = static_cast<int>(a.spacing.value_or(kDefaultSpacing));
            auto children = renderChildren(childContext(RenderContext::Axis::none));
            if (adaptive) {
                if (r.variant != Variant::flowGrid) {
                    replace(gtk_flow_box_new(), Variant::flowGrid);
                    gtk_widget_add_css_class(r.content, "twk-grid");
                    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(r.content), GTK_SELECTION_NONE);
                    gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(r.content), TRUE);
                    // GTK puts no more than 7 children on a line by default, which would leave
                    // wide windows half empty.
                    gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(r.content), 64);
                }
                GtkFlowBox* box = GTK_FLOW_BOX(r.content);
                // A flow box's orientation is the direction in which it fills a line before it
                // starts the next. A grid that grows downwards therefore needs the horizontal one.
                gtk_orientable_set_orientation(GTK_ORIENTABLE(box),
                                               vertical ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
                gtk_flow_box_set_column_spacing(box, static_cast<guint>(vertical ? lineSpacing : crossSpacing));
                gtk_flow_box_set_row_spacing(box, static_cast<guint>(vertical ? crossSpacing : lineSpacing));
                // There is a first item here, since any_of is false for an empty list. Its minimum
                // is used as the smallest size of all cells.
                const ui::GridItem& item = a.items.front();
                std::vector<GtkWidget*> current;
                for (GtkWidget* c = gtk_widget_get_first_child(r.content); c; c = gtk_widget_get_next_sibling(c))
                    current.push_back(gtk_flow_box_child_get_child(GTK_FLOW_BOX_CHILD(c)));
                // The children are put in again as a whole when their set or order differs, and
                // left in place otherwise.
                if (current != children) {
                    for (GtkWidget* w : current)
                        if (w) hw::detach(w);
                    for (GtkWidget* w : children) {
                        hw::detach(w);
                        gtk_flow_box_append(box, w);
                    }
                }
                for (GtkWidget* w : children) {
                    if (vertical) gtk_widget_set_size_request(w, static_cast<int>(item.minimum), -1);
                    else gtk_widget_set_size_request(w, -1, static_cast<int>(item.minimum));
                    place(w, GTK_ALIGN_FILL, GTK_ALIGN_FILL);
                }
                setExpand(r.content, vertical ? std::optional<bool>(true) : std::nullopt,
                          vertical ? std::nullopt : std::optional<bool>(true));
            } else {
                if (r.variant != Variant::grid) replace(gtk_grid_new(), Variant::grid);
                GtkGrid* grid = GTK_GRID(r.content);
                // all_of is true for an empty list, so a grid without items becomes a single line
                // that fills the width or height.
                const bool flexible = std::all_of(a.items.begin(), a.items.end(), [](const ui::GridItem& i) {
                    return i.sizing == ui::GridItem::Sizing::flexible;
                });
                if (vertical) {
                    gtk_grid_set_column_homogeneous(grid, flexible);
                    gtk_grid_set_column_spacing(grid, static_cast<guint>(lineSpacing));
                    gtk_grid_set_row_spacing(grid, static_cast<guint>(crossSpacing));
                } else {
                    gtk_grid_set_row_homogeneous(grid, flexible);
                    gtk_grid_set_row_spacing(grid, static_cast<guint>(lineSpacing));
                    gtk_grid_set_column_spacing(grid, static_cast<guint>(crossSpacing));
                }
                // The next sibling is read before the removal, which would cut the child off from
                // the list being walked.
                for (GtkWidget* c = gtk_widget_get_first_child(r.content); c;) {
                    GtkWidget* next = gtk_widget_get_next_sibling(c);
                    if (std::find(children.begin(), children.end(), c) == children.end()) gtk_grid_remove(grid, c);
                    c = next;
                }
                GtkLayoutManager* layout = gtk_widget_get_layout_manager(r.content);
                for (std::size_t i = 0; i < children.size(); ++i) {
                    GtkWidget* w = children[i];
                    // Children fill one line after another. With three lines, child 4 has along =
                    // 1 and across = 1, and child 5 has along = 2 and across = 1; a vertical grid
                    // puts child 5 in column 2 of row 1, a horizontal one in column 1 of row 2.
                    const int along = static_cast<int>(i) % lines, across = static_cast<int>(i) / lines;
                    const int column = vertical ? along : across, row = vertical ? across : along;
                    const ui::GridItem* item = a.items.empty() ? nullptr : &a.items[static_cast<std::size_t>(along)];
                    // An item's own alignment goes before the grid's.
                    const ui::Alignment align = item && item->alignment ? *item->alignment : a.alignment;
                    // A child that is already in the grid only gets new coordinates, so a change
                    // of order does not take it off the screen and lose its focus.
                    if (gtk_widget_get_parent(w) != r.content) {
                        hw::detach(w);
                        gtk_grid_attach(grid, w, column, row, 1, 1);
                    } else {
                        auto* child = GTK_GRID_LAYOUT_CHILD(gtk_layout_manager_get_layout_child(layout, w));
                        gtk_grid_layout_child_set_column(child, column);
                        gtk_grid_layout_child_set_row(child, row);
                    }
                    if (item && item->sizing == ui::GridItem::Sizing::fixed) {
                        if (vertical) gtk_widget_set_size_request(w, static_cast<int>(item->minimum), -1);
                        else gtk_widget_set_size_request(w, -1, static_cast<int>(item->minimum));
                    }
                    place(w, horizontalOf(align), verticalOf(align));
                }
                setExpand(r.content, vertical && flexible ? std::optional<bool>(true) : std::nullopt,
                          !vertical && flexible ? std::optional<bool>(true) : std::nullopt);
            }
            break;
        }
        case NodeKind::pager: {
            const auto& a = node.args<ui::PagerArgs>();
            if (!r.content) {
                replace(hw::layerNew(), Variant::none);
                hw::LayerLayout settings;
                settings.stack = true;
                hw::layerSetLayout(r.content, settings);
                r.part = gtk_stack_new();
                gtk_stack_set_transition_type(GTK_STACK(r.part), GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
                r.dots = hw::boxNew(GTK_ORIENTATION_HORIZONTAL, 8);
                gtk_widget_set_halign(r.dots, GTK_ALIGN_CENTER);
                gtk_widget_set_valign(r.dots, GTK_ALIGN_END);
                gtk_widget_set_margin_bottom(r.dots, 10);
                hw::layerSetChildren(r.content, {}, nullptr, {r.part, r.dots});
                setExpand(r.content, true, true);
                auto* swipe = gtk_gesture_swipe_new();
                g_signal_connect_data(swipe, "swipe", G_CALLBACK(onSwipe),
                                      new GestureData{weak_from_this(), r.identity}, dropGestureData,
                                      GConnectFlags(0));
                // The gesture belongs to the stack from here on and goes with it, so syncGestures
                // and destroyRecord have nothing to remove for it.
                gtk_widget_add_controller(r.part, GTK_EVENT_CONTROLLER(swipe));
            }
            GtkStack* stack = GTK_STACK(r.part);
            auto pages = renderChildren(childContext(RenderContext::Axis::none));
            // Pages that have left are removed first. Their widgets survive this, since their
            // records hold references until the sweep at the end of the rendering.
            for (GtkWidget* c = gtk_widget_get_first_child(r.part); c;) {
                GtkWidget* next = gtk_widget_get_next_sibling(c);
                if (std::find(pages.begin(), pages.end(), c) == pages.end()) gtk_stack_remove(stack, c);
                c = next;
            }
            std::vector<GtkWidget*> current;
            for (GtkWidget* c = gtk_widget_get_first_child(r.part); c; c = gtk_widget_get_next_sibling(c))
                current.push_back(c);
            // The stack adds pages at its end only, so any other difference in order or content
            // means taking all pages out and adding them again.
            if (current != pages) {
                for (GtkWidget* w : current) gtk_stack_remove(stack, w);
                for (GtkWidget* w : pages) {
                    hw::detach(w);
                    gtk_stack_add_child(stack, w);
                }
            }
            const int selected = a.selection ? a.selection.get() : 0;
            GtkWidget* visible = nullptr;
            // The first page whose tag equals the selection is shown; pages without tags go by
            // their index. If none matches, the visible page stays as it is and no dot is dark.
            for (std::size_t i = 0; i < pages.size(); ++i) {
                place(pages[i], GTK_ALIGN_FILL, GTK_ALIGN_FILL);
                if (!visible && pageTag(pages[i], static_cast<int>(i)) == selected) visible = pages[i];
            }
            if (visible && gtk_stack_get_visible_child(stack) != visible) gtk_stack_set_visible_child(stack, visible);
            // Page dots: the selected one darker.
            std::vector<GtkWidget*> dots;
            for (GtkWidget* c = gtk_widget_get_first_child(r.dots); c; c = gtk_widget_get_next_sibling(c))
                dots.push_back(c);
            // Dots are added or removed at the end until there is one for each page, or none if
            // they are switched off. There are no more dots than pages, so pages[i] is in range in
            // the loop that colours them.
            const std::size_t wantDots = a.showsIndexDots ? pages.size() : 0;
            while (dots.size() > wantDots) {
                gtk_box_remove(GTK_BOX(r.dots), dots.back());
                dots.pop_back();
            }
            while (dots.size() < wantDots) {
                GtkWidget* dot = hw::shapeNew();
                gtk_widget_set_size_request(dot, 8, 8);
                gtk_box_append(GTK_BOX(r.dots), dot);
                dots.push_back(dot);
            }
            for (std::size_t i = 0; i < dots.size(); ++i) {
                hw::ShapeStyle settings;
                settings.path = hw::ShapePath::circle;
                settings.fill = pages[i] == visible ? Color{0, 0, 0, 0.8} : Color{0, 0, 0, 0.3};
                hw::shapeSetStyle(dots[i], settings);
            }
            break;
        }
        case NodeKind::button: {
            if (!r.content) {
                replace(gtk_button_new(), Variant::none);
                gtk_widget_add_css_class(r.content, "twk-button");
                // A click leaves the keyboard focus where it was, for example in a text field.
                gtk_widget_set_focus_on_click(r.content, FALSE);
                g_signal_connect_data(r.content, "clicked", G_CALLBACK(onButtonClicked),
                                      new GestureData{weak_from_this(), r.identity}, dropGestureData,
                                      GConnectFlags(0));
            }
            auto children = renderChildren(childContext(RenderContext::Axis::none));
            GtkWidget* label = children.empty() ? nullptr : single(r, children, GTK_ORIENTATION_VERTICAL);
            if (label) place(label, GTK_ALIGN_CENTER, GTK_ALIGN_CENTER);
            // GTK accepts only a child without a parent, so the label is taken out of its old
            // place first. An unchanged label is left alone.
            if (gtk_button_get_child(GTK_BUTTON(r.content)) != label) {
                if (label) hw::detach(label);
                gtk_button_set_child(GTK_BUTTON(r.content), label);
            }
            break;
        }
        case NodeKind::progress: {
            const auto& a = node.args<ui::ProgressArgs>();
            // The linear style is one widget with or without a value, while the circular one is a
            // drawn ring when there is a value and a spinner when there is none.
            const Variant variant = a.style == ui::ProgressArgs::Style::linear ? Variant::linearProgress
                                    : a.value                                  ? Variant::ringProgress
                                                                               : Variant::spinner;
            if (r.variant != variant) {
                switch (variant) {
                    case Variant::linearProgress: replace(gtk_progress_bar_new(), variant); break;
                    case Variant::spinner:
                        replace(gtk_spinner_new(), variant);
                        gtk_spinner_start(GTK_SPINNER(r.content));
                        break;
                    default: replace(hw::shapeNew(), variant); break;
                }
            }
            if (variant == Variant::linearProgress) {
                GtkProgressBar* bar = GTK_PROGRESS_BAR(r.content);
                if (a.value) {
                    // A bar that gets a value stops pulsing, because the next pulse would
                    // overwrite the fraction.
                    if (r.tick) gtk_widget_remove_tick_callback(r.content, std::exchange(r.tick, 0u));
                    gtk_progress_bar_set_fraction(bar, std::clamp(*a.value, 0.0, 1.0));
                } else if (!r.tick) {
                    r.tick = gtk_widget_add_tick_callback(
                        r.content,
                        +[](GtkWidget* w, GdkFrameClock* clock, gpointer) -> gboolean {
                            static thread_local gint64 last = 0;
                            const gint64 now = gdk_frame_clock_get_frame_time(clock);
                            if (now - last > 100000) {
                                gtk_progress_bar_pulse(GTK_PROGRESS_BAR(w));
                                last = now;
                            }
                            return G_SOURCE_CONTINUE;
                        },
                        nullptr, nullptr);
                }
                addTint(r.content, a.tint);
                setExpand(r.content, true, std::nullopt);
            } else if (variant == Variant::spinner) {
                gtk_widget_set_size_request(r.content, static_cast<int>(kCircularProgressSize),
                                            static_cast<int>(kCircularProgressSize));
                setExpand(r.content, false, false);
            } else {
                // The ring is a circle drawn up to the value over a pale full circle: 0.25 draws a
                // quarter. The value is present here, as this variant is chosen only when it is.
                hw::ShapeStyle settings;
                settings.path = hw::ShapePath::circle;
                settings.stroke = a.tint.value_or(Color{0, 122 / 255.0, 1, 1});
                settings.track = Color{0.5, 0.5, 0.5, 0.25};
                settings.lineWidth = 3;
                settings.trimTo = std::clamp(*a.value, 0.0, 1.0);
                settings.fill.reset();
                hw::shapeSetStyle(r.content, settings);
                gtk_widget_set_size_request(r.content, static_cast<int>(kCircularProgressSize),
                                            static_cast<int>(kCircularProgressSize));
                setExpand(r.content, false, false);
            }
            break;
        }
        case NodeKind::platformView: {
            const auto& a = node.args<ui::PlatformViewArgs>();
            // The provider is asked only when the object changes, so rebuilding the tree around a
            // platform view does not disturb its widget.
            if (!r.content || r.platformObject != a.object.get()) {
                r.platformObject = a.object.get();
                Variant variant = Variant::platform;
                GtkWidget* widget = platformWidget(r, a);
                if (r.variant == Variant::placeholder) variant = Variant::placeholder;
                const std::size_t created = counts.created;
                replace(widget, variant);
                counts.created = created;  // counted once, when the provider made it
            }
            setExpand(r.content, true, true);
            break;
        }
        case NodeKind::geometryReader: {
            if (!r.content) {
                replace(hw::layerNew(), Variant::none);
                setExpand(r.content, true, true);
            }
            auto children = renderChildren(childContext(RenderContext::Axis::none));
            GtkWidget* child = children.empty() ? nullptr : single(r, children, GTK_ORIENTATION_VERTICAL);
            // The reader takes all the room it is offered, and its content starts in the top
            // leading corner unless it is flexible.
            if (child) place(child, GTK_ALIGN_START, GTK_ALIGN_START);
            hw::layerSetChildren(r.content, {}, child, {});
            break;
        }
        default: break;
    }
}

// ---- Modifiers -------------------------------------------------------------

namespace {

// The box of a widget, innermost to outermost: which modifiers one widget of
// the chain can still take, in the order they must come.
enum Stage : int { content = 0, framed = 1, extended = 2, decorated = 3, clipped = 4, effects = 5, moved = 6,
                   spaced = 7 };

// The plan for one widget of the chain: the first step is the content, each further one a layer
// around the step before. All modifiers are read into steps before layers are added or dropped, so
// the number needed is known by then.
struct Step {
    bool layer = false;
    // How far the widget has got. layerAt() opens a new layer when the next modifier belongs at
    // this stage or an earlier one.
    int stage = Stage::content;
    hw::LayerLayout settings{};
    std::vector<GtkWidget*> below{}, above{};
    GtkAlign mainH = GTK_ALIGN_FILL, mainV = GTK_ALIGN_FILL;
    std::optional<bool> hexpand{}, vexpand{};
    // Whether a frame bounds the axis. Only then does the frame's alignment act on the child;
    // otherwise the child fills the layer.
    bool framedH = false, framedV = false;
    double margin[4] = {0, 0, 0, 0};  // top, left, bottom, right
    double opacity = 1;
    Style style{};
    bool clip = false;
    bool hit = false;
    std::vector<std::size_t> sizeReports{};  // indices of OnSizeChange among the node's
    std::optional<ui::Animation> opacityAnimation{}, offsetAnimation{};
};

}  // namespace

// Reads the modifiers from the inside out and packs as many as it can into one layer, then wires
// the chain up. Padding, background, padding needs one layer for the three: the first padding is a
// margin on the content, the background makes a layer around it, and the second padding is a
// margin on that layer.
void GtkHost::Impl::applyModifiers(Record& r, const RenderContext& cx) {
    std::vector<Step> steps(1);
    // A frame (1) followed by a background shares its layer, since 1 is below the limit of 4. A
    // background (3) followed by a frame does not, since 3 is not below 1: the frame may be larger
    // than the background, which must keep its size. The returned reference lasts until another
    // step is added.
    auto layerAt = [&](int before) -> Step& {
        // The current layer when it can still take a modifier of a stage
        // lower than `before`; a new layer around it otherwise.
        if (!steps.back().layer || steps.back().stage >= before) {
            Step s;
            s.layer = true;
            steps.push_back(std::move(s));
        }
        return steps.back();
    };
    // Backgrounds and overlays do not take part in the stack around the node, so a spacer or
    // divider inside them sees no axis.
    RenderContext attached = cx;
    attached.axis = RenderContext::Axis::none;
    std::size_t sizeIndex = 0;
    std::string name;

    // What a change of a modifier animates with: the nearest `.animation`
    // outside it whose value changed since the last rendering, else the
    // transaction (withAnimation) of this rebuild. A view that has just
    // entered shows its first look at once.
    std::vector<std::pair<std::size_t, const ui::Animated*>> changedAnimations;
    {
        std::vector<std::shared_ptr<const ui::detail::Watched>> values;
        for (std::size_t i = 0; i < r.mods.size(); ++i) {
            const auto* a = std::get_if<ui::Animated>(r.mods[i]);
            if (!a) continue;
            // Values are matched by position: the second `.animation` of this rendering is
            // compared with the second of the last. One that had no counterpart before does not
            // count as changed.
            const std::size_t k = values.size();
            if (k < r.animatedValues.size() && r.animatedValues[k] && a->value &&
                !a->value->equals(*r.animatedValues[k]))
                changedAnimations.emplace_back(i, a);
            values.push_back(a->value);
        }
        r.animatedValues = std::move(values);
    }
    auto animationFor = [&](std::size_t index) -> std::optional<ui::Animation> {
        if (r.fresh) return std::nullopt;
        // The list runs from the inside out, so the first entry beyond the modifier is the nearest
        // one outside it. An animation further in does not affect what is applied after it.
        for (const auto& [i, a] : changedAnimations)
            if (i > index) return a->animation;
        return runtime ? runtime->lastAnimation() : std::nullopt;
    };

    for (std::size_t index = 0; index < r.mods.size(); ++index) {
        const Modifier* m = r.mods[index];
        if (const auto* p = std::get_if<ui::Padding>(m)) {
            // Margins lie outside the widget's own box, so padding needs no layer. Lengths on the
            // same widget add up: 8 and then 4 make 12. The last stage makes a background that
            // follows open a new layer, which then covers the padding.
            Step& s = steps.back();
            const double len = p->length.value_or(kDefaultPadding);
            if (p->edges.contains(Edge::top)) s.margin[0] += len;
            if (p->edges.contains(Edge::leading)) s.margin[1] += len;
            if (p->edges.contains(Edge::bottom)) s.margin[2] += len;
            if (p->edges.contains(Edge::trailing)) s.margin[3] += len;
            s.stage = Stage::spaced;
        } else if (const auto* f = std::get_if<ui::Frame>(m)) {
            // Two frames do not share a layer, because a framed one is no longer below this stage;
            // the outer frame then aligns the inner one as a whole.
            Step& s = layerAt(Stage::framed);
            s.settings.width = f->width;
            s.settings.height = f->height;
            s.settings.minWidth = f->minWidth;
            s.settings.maxWidth = f->maxWidth;
            s.settings.minHeight = f->minHeight;
            s.settings.maxHeight = f->maxHeight;
            s.settings.idealWidth = f->idealWidth;
            s.settings.idealHeight = f->idealHeight;
            s.mainH = horizontalOf(f->alignment);
            s.mainV = verticalOf(f->alignment);
            // Each axis is judged by itself: a frame with only a height aligns its child
            // vertically and lets it fill the width.
            s.framedH = f->width || f->minWidth || f->maxWidth;
            s.framedV = f->height || f->minHeight || f->maxHeight;
            // A fixed size is not flexible; a maximum makes the frame take
            // what it is offered, up to that maximum.
            if (f->width) s.hexpand = false;
            else if (f->maxWidth) s.hexpand = !std::isfinite(*f->maxWidth);
            if (f->height) s.vexpand = false;
            else if (f->maxHeight) s.vexpand = !std::isfinite(*f->maxHeight);
            s.stage = Stage::framed;
        } else if (const auto* i = std::get_if<ui::IgnoresSafeArea>(m)) {
            Step& s = layerAt(Stage::extended);
            // Edges of several such modifiers are joined. The insets are shared by pointer, so a
            // later setSafeArea reaches the layer as well.
            s.settings.extendEdges |= i->edges.bits();
            s.settings.safeArea = safeArea;
            s.stage = Stage::extended;
        } else if (const auto* b = std::get_if<ui::Background>(m)) {
            // The limit lies one above the stage itself, so any number of backgrounds and overlays
            // can gather on one layer.
            Step& s = layerAt(Stage::decorated + 1);
            if (b->content) {
                auto ws = renderNode(*b->content, attached, {});
                for (GtkWidget* w : ws) place(w, horizontalOf(b->alignment), verticalOf(b->alignment));
                s.below.insert(s.below.begin(), ws.begin(), ws.end());  // each later one lies further down
            }
            s.stage = Stage::decorated;
        } else if (const auto* o = std::get_if<ui::Overlay>(m)) {
            Step& s = layerAt(Stage::decorated + 1);
            if (o->content) {
                auto ws = renderNode(*o->content, attached, {});
                for (GtkWidget* w : ws) place(w, horizontalOf(o->alignment), verticalOf(o->alignment));
                // Later overlays are added at the end and so lie above earlier ones, the reverse
                // of the backgrounds.
                s.above.insert(s.above.end(), ws.begin(), ws.end());
            }
            s.stage = Stage::decorated;
        } else if (const auto* c = std::get_if<ui::CornerRadius>(m)) {
            // Clipping may share the layer of a background set before it, which is then rounded
            // along with the content. A second clip needs a layer of its own, since a widget has
            // only one radius.
            Step& s = layerAt(Stage::clipped);
            s.style.radius = px(c->radius);
            s.clip = true;
            s.stage = Stage::clipped;
        } else if (const auto* c = std::get_if<ui::ClipShape>(m)) {
            Step& s = layerAt(Stage::clipped);
            s.style.radius = clipRadius(c->shape);
            s.clip = true;
            s.stage = Stage::clipped;
        } else if (const auto* sh = std::get_if<ui::Shadow>(m)) {
            // The shadow may join a layer that clips, and then follows its radius.
            Step& s = layerAt(Stage::effects);
            s.style.shadow = *sh;
            // The shadow of a shape follows its outline (a box's otherwise).
            if (!s.style.radius && steps.size() == 2 && r.kind == NodeKind::shape && r.node)
                s.style.radius = clipRadius(r.node->args<ui::ShapeArgs>().shape);
            s.stage = Stage::effects;
        } else if (const auto* op = std::get_if<ui::Opacity>(m)) {
            // Opacities on the same widget multiply: 0.5 and 0.5 give 0.25. No layer is needed, as
            // GTK fades a widget together with its children.
            steps.back().opacity *= std::clamp(op->value, 0.0, 1.0);
            if (!steps.back().opacityAnimation) steps.back().opacityAnimation = animationFor(index);
        } else if (const auto* off = std::get_if<ui::Offset>(m)) {
            Step* s = &steps.back();
            // The offset joins a layer that is not yet clipped or given a shadow, or one that has
            // already been moved. Otherwise layerAt(0) opens a new one, since no stage lies below
            // 0. Offsets on one layer add up.
            if (!(s->layer && (s->stage < Stage::clipped || s->stage == Stage::moved))) s = &layerAt(0);
            s->settings.offsetX += off->x;
            s->settings.offsetY += off->y;
            if (!s->offsetAnimation) s->offsetAnimation = animationFor(index);
            s->stage = Stage::moved;
        } else if (const auto* rot = std::get_if<ui::Rotation>(m)) {
            Step* s = &steps.back();
            if (!(s->layer && (s->stage < Stage::clipped || s->stage == Stage::moved))) s = &layerAt(0);
            s->settings.rotationDegrees += rot->degrees;
            s->stage = Stage::moved;
        } else if (const auto* fg = std::get_if<ui::ForegroundColor>(m)) {
            // The innermost colour wins on a widget. One set further out lands on its layer and
            // reaches the content by CSS inheritance if nothing in between overrides it.
            if (!steps.back().style.color) steps.back().style.color = fg->color;
        } else if (const auto* font = std::get_if<ui::Font>(m)) {
            if (!steps.back().style.font) steps.back().style.font = *font;
        } else if (const auto* id = std::get_if<ui::AccessibilityId>(m)) {
            // The innermost id is kept and the ones further out are ignored.
            if (name.empty()) name = id->id;
        } else if (std::holds_alternative<ui::ContentShape>(*m)) {
            steps.back().hit = true;
        } else if (std::holds_alternative<ui::OnSizeChange>(*m)) {
            Step& s = layerAt(Stage::effects + 1);
            s.sizeReports.push_back(sizeIndex++);
            s.stage = std::max<int>(s.stage, Stage::framed);
        }
    }
    // Needed only for a record that has just been made; later size changes are reported by GTK's
    // ordinary layout.
    if (r.fresh && sizeIndex > 0) layoutNow = true;

    // Layers: reuse by position, add or drop at the outside.
    const std::size_t wanted = steps.size() - 1;
    while (r.layers.size() < wanted) r.layers.push_back(own(hw::layerNew()));
    // Surplus layers go from the outside. The size callback is cleared first, so a layer that
    // something else still holds does not report for this record.
    while (r.layers.size() > wanted) {
        GtkWidget* dropped = r.layers.back();
        r.layers.pop_back();
        hw::layerSetAllocated(dropped, nullptr);
        hw::detach(dropped);
        g_object_unref(dropped);
    }

    // Works outwards: each layer gets the widget of the step before as its main child.
    GtkWidget* inner = nullptr;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Step& s = steps[i];
        GtkWidget* w = i == 0 ? r.content : r.layers[i - 1];
        if (!w) continue;
        if (s.layer) {
            s.settings.hit = s.hit;
            // Must come before the layout is set: while an animation runs it replaces the target
            // offset in the settings with the value shown at present.
            showOffset(r, w, s.settings, s.offsetAnimation);
            hw::layerSetLayout(w, s.settings);
            if (inner) {
                // Read after the inner widget has its own expand settings, which the loop made in
                // the step before.
                const bool flexH = gtk_widget_compute_expand(inner, GTK_ORIENTATION_HORIZONTAL);
                const bool flexV = gtk_widget_compute_expand(inner, GTK_ORIENTATION_VERTICAL);
                // Only an inflexible child on a framed axis is placed by the frame's alignment. In
                // a frame 100 wide a label 40 wide is aligned, while a colour takes all 100.
                gtk_widget_set_halign(inner, flexH || !s.framedH ? GTK_ALIGN_FILL : s.mainH);
                gtk_widget_set_valign(inner, flexV || !s.framedV ? GTK_ALIGN_FILL : s.mainV);
                // Backgrounds and overlays take the layer's size and never
                // make it flexible: only the main child and the frame decide.
                setExpand(w, s.hexpand ? s.hexpand : std::optional<bool>(flexH),
                          s.vexpand ? s.vexpand : std::optional<bool>(flexV));
            } else {
                setExpand(w, s.hexpand, s.vexpand);
            }
            hw::layerSetChildren(w, s.below, inner, s.above);
            if (s.sizeReports.empty()) {
                // Cleared when the modifier is gone, since the layer may have carried a callback
                // in an earlier rendering.
                hw::layerSetAllocated(w, nullptr);
            } else {
                hw::layerSetAllocated(w, [weak = weak_from_this(), id = r.identity, index = s.sizeReports.front()](
                                             int width, int height) {
                    if (auto self = weak.lock()) self->reportSize(id, index, width, height);
                });
            }
            gtk_widget_set_overflow(w, s.clip ? GTK_OVERFLOW_HIDDEN : GTK_OVERFLOW_VISIBLE);
        } else {
            if (hw::isBox(w)) hw::boxSetHit(w, s.hit);
            if (hw::isShape(w) && s.hit) hw::shapeSetHit(w, true);
        }
        // Written in each pass, zeros included, so padding that was removed does not stay on the
        // reused widget. Margins are whole pixels: 2.5 becomes 3. Start and end follow the text
        // direction.
        gtk_widget_set_margin_top(w, static_cast<int>(std::lround(s.margin[0])));
        gtk_widget_set_margin_start(w, static_cast<int>(std::lround(s.margin[1])));
        gtk_widget_set_margin_bottom(w, static_cast<int>(std::lround(s.margin[2])));
        gtk_widget_set_margin_end(w, static_cast<int>(std::lround(s.margin[3])));
        showOpacity(r, w, s.opacity, s.opacityAnimation);
        // A platform view's own widget is not styled by the host; its layers are.
        if (i > 0 || r.variant != Variant::platform) applyCss(w, s.style.css());
        inner = w;
    }
    // The last widget handled is the outermost; it is the content when there are no layers.
    r.outer = inner;

    // The accessibility id names the outermost widget only.
    if (r.name != name || (r.outer && g_strcmp0(gtk_widget_get_name(r.outer), name.c_str()) != 0 && !name.empty())) {
        // The outermost widget changes with the number of layers, so the name is first taken off
        // the others; a null name puts the widget's default name back.
        for (std::size_t i = 0; i < steps.size(); ++i) {
            GtkWidget* w = i == 0 ? r.content : r.layers[i - 1];
            if (w && w != r.outer && r.variant != Variant::platform) gtk_widget_set_name(w, nullptr);
        }
        if (r.outer && !name.empty()) gtk_widget_set_name(r.outer, name.c_str());
        r.name = name;
    }
}

// ---- Animations ------------------------------------------------------------

namespace {

const char* const kMotionKey = "twk-motion";

// The widget's data holds one shared pointer and a running tick another, so either may go first
// without freeing the motion under the other.
void dropMotion(gpointer data) { delete static_cast<std::shared_ptr<WidgetMotion>*>(data); }

// One frame of a widget's animations, at the frame clock's time.
gboolean motionTick(GtkWidget* w, GdkFrameClock* clock, gpointer data) {
    WidgetMotion& m = **static_cast<std::shared_ptr<WidgetMotion>*>(data);
    // The frame clock counts microseconds; the motions are stepped in seconds.
    const double now = static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / G_USEC_PER_SEC;
    bool more = false;
    if (m.opacity && m.opacity->running()) {
        // step() stands on the left of || so that it runs even when `more` is already true; the
        // other way round an animation could be skipped.
        more = m.opacity->step(now) || more;
        gtk_widget_set_opacity(w, m.opacity->value());
    }
    if ((m.offsetX && m.offsetX->running()) || (m.offsetY && m.offsetY->running())) {
        more = m.offsetX->step(now) || more;
        more = m.offsetY->step(now) || more;
        hw::layerSetOffset(w, m.offsetX->value(), m.offsetY->value());
    }
    // Returning REMOVE makes GTK drop the callback and run tickEnded, which does the bookkeeping.
    return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Runs when the tick ends: finished, taken off, or its widget gone.
void tickEnded(gpointer data) {
    auto* motion = static_cast<std::shared_ptr<WidgetMotion>*>(data);
    (*motion)->tick = 0;
    // The counter is reached through the motion, as the host may already be gone.
    --*(*motion)->ticking;
    delete motion;
}

}  // namespace

// Finds the motion stored on a widget. With `create` false, a widget that has not animated gives
// null, which lets the callers set the value directly.
std::shared_ptr<WidgetMotion> GtkHost::Impl::motionOf(GtkWidget* w, bool create) {
    if (auto* held = static_cast<std::shared_ptr<WidgetMotion>*>(g_object_get_data(G_OBJECT(w), kMotionKey)))
        return *held;
    if (!create) return nullptr;
    auto motion = std::make_shared<WidgetMotion>();
    motion->ticking = ticking;
    g_object_set_data_full(G_OBJECT(w), kMotionKey, new std::shared_ptr<WidgetMotion>(motion), dropMotion);
    return motion;
}

// One tick per widget, whatever moves in it and however often it is
// retargeted; it ends itself when everything rests.
void GtkHost::Impl::play(GtkWidget* w, const std::shared_ptr<WidgetMotion>& motion) {
    const bool running = (motion->opacity && motion->opacity->running()) ||
                         (motion->offsetX && motion->offsetX->running()) ||
                         (motion->offsetY && motion->offsetY->running());
    if (!running) {
        // Removing the callback runs tickEnded, which clears motion->tick and lowers the count, so
        // neither is done here.
        if (motion->tick) gtk_widget_remove_tick_callback(w, motion->tick);
        return;
    }
    if (motion->tick) return;
    // Counted up here and down in tickEnded, once for each installed callback.
    ++*ticking;
    motion->tick = gtk_widget_add_tick_callback(w, motionTick, new std::shared_ptr<WidgetMotion>(motion), tickEnded);
}

void GtkHost::Impl::showOpacity(Record& r, GtkWidget* w, double target,
                                const std::optional<ui::Animation>& animation) {
    // Off screen or new, a change shows at once.
    const std::optional<ui::Animation> a = r.fresh || !gtk_widget_get_mapped(w) ? std::nullopt : animation;
    // An animation to the value already shown is not started.
    const bool starts = a && gtk_widget_get_opacity(w) != target;
    // A motion is also looked up when the record has animated before. A change without animation
    // must go through it too, since a running tick would otherwise overwrite the new value with
    // its own.
    auto motion = starts || r.moved ? motionOf(w, starts) : nullptr;
    if (!motion) {
        if (gtk_widget_get_opacity(w) != target) gtk_widget_set_opacity(w, target);
        return;
    }
    r.moved = true;
    // A first animation sets out from the opacity the widget has now.
    if (!motion->opacity) motion->opacity.emplace(gtk_widget_get_opacity(w));
    motion->opacity->moveTo(target, a);
    if (gtk_widget_get_opacity(w) != motion->opacity->value()) gtk_widget_set_opacity(w, motion->opacity->value());
    play(w, motion);
}

void GtkHost::Impl::showOffset(Record& r, GtkWidget* layer, hw::LayerLayout& settings,
                               const std::optional<ui::Animation>& animation) {
    // As with opacity, a layer that is new or not mapped shows its offset at once.
    const std::optional<ui::Animation> a = r.fresh || !gtk_widget_get_mapped(layer) ? std::nullopt : animation;
    const hw::LayerLayout& current = hw::layerLayout(layer);
    const bool starts = a && (current.offsetX != settings.offsetX || current.offsetY != settings.offsetY);
    auto motion = starts || r.moved ? motionOf(layer, starts) : nullptr;
    // The settings keep the target offset, which the caller then applies with the rest of the
    // layout.
    if (!motion) return;
    r.moved = true;
    // Both axes are made together even when only one moves, because the tick steps them as a pair.
    if (!motion->offsetX) {
        motion->offsetX.emplace(current.offsetX);
        motion->offsetY.emplace(current.offsetY);
    }
    motion->offsetX->moveTo(settings.offsetX, a);
    motion->offsetY->moveTo(settings.offsetY, a);
    // The layer keeps showing where the animation is; the ticks move it on.
    settings.offsetX = motion->offsetX->value();
    settings.offsetY = motion->offsetY->value();
    play(layer, motion);
}

void GtkHost::Impl::reportSize(const std::string& identity, std::size_t index, int w, int h) {
    // Called for a layer's allocation, when the record may already have left the tree.
    Record* r = find(identity);
    if (!r) return;
    auto it = std::find_if(r->reportedSizes.begin(), r->reportedSizes.end(),
                           [&](const auto& e) { return e.first == index; });
    const std::pair<int, int> size{w, h};
    // GTK allocates far more often than sizes change, and a handler that stores the size would
    // cause a rebuild and a new allocation each time.
    if (it != r->reportedSizes.end() && it->second == size) return;
    if (it == r->reportedSizes.end()) r->reportedSizes.emplace_back(index, size);
    else it->second = size;
    // Reported after layout, never during it.
    auto deliver = [weak = weak_from_this(), identity, index, w, h] {
        // Everything is looked up again, because the host, the record or the modifier may have
        // gone between the layout and this call.
        auto self = weak.lock();
        if (!self) return;
        Record* r = self->find(identity);
        if (!r) return;
        // Counts the OnSizeChange modifiers the way applyModifiers numbered them, so the index
        // leads to the same one in the newest tree. If there are fewer by now, nothing is called.
        std::size_t k = 0;
        for (const Modifier* m : r->mods) {
            const auto* s = std::get_if<ui::OnSizeChange>(m);
            if (!s) continue;
            if (k++ != index) continue;
            if (s->action) {
                auto action = s->action;
                action(Size{static_cast<double>(w), static_cast<double>(h)});
            }
            return;
        }
    };
    // During layOutNow the report waits only for the end of the allocation; otherwise it takes its
    // turn on the main loop.
    if (collectingReports) collectedReports.push_back(std::move(deliver));
    else platform::mainQueue().async(std::move(deliver));
}

// ---- Gestures --------------------------------------------------------------

void GtkHost::Impl::syncGestures(Record& r) {
    // Makes the controllers match the modifiers. The handlers read the current action from the
    // record at each event, so a controller stays as it is when only the action changed; it is
    // made or removed when the modifier appears or goes.
    const auto* tap = first<ui::OnTap>(r.mods);
    const auto* press = first<ui::OnLongPress>(r.mods);
    const auto* drag = first<ui::OnDrag>(r.mods);
    // The outermost widget changes when layers are added or dropped. Removing a controller
    // releases it, so the pointers are cleared and the code below makes new ones on the new
    // widget.
    if (r.gestureWidget && r.gestureWidget != r.outer) {
        for (GtkEventController** c : {&r.tap, &r.longPress, &r.drag})
            if (*c) gtk_widget_remove_controller(r.gestureWidget, std::exchange(*c, nullptr));
    }
    r.gestureWidget = r.outer;
    if (!r.outer) return;
    // Each signal connection takes over one of these and frees it, so a drag with three signals
    // needs three.
    auto data = [&] { return new GestureData{weak_from_this(), r.identity}; };

    if (tap && !r.tap) {
        GtkGesture* g = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(g), GDK_BUTTON_PRIMARY);
        g_signal_connect_data(g, "released", G_CALLBACK(onTapReleased), data(), dropGestureData, GConnectFlags(0));
        r.tap = GTK_EVENT_CONTROLLER(g);
        gtk_widget_add_controller(r.outer, r.tap);
    } else if (!tap && r.tap) {
        gtk_widget_remove_controller(r.outer, std::exchange(r.tap, nullptr));
    }

    if (press && !r.longPress) {
        GtkGesture* g = gtk_gesture_long_press_new();
        g_signal_connect_data(g, "pressed", G_CALLBACK(onLongPressed), data(), dropGestureData, GConnectFlags(0));
        r.longPress = GTK_EVENT_CONTROLLER(g);
        gtk_widget_add_controller(r.outer, r.longPress);
    } else if (!press && r.longPress) {
        gtk_widget_remove_controller(r.outer, std::exchange(r.longPress, nullptr));
    }
    if (press) {
        // GTK's long press fires after the settings' long-press time times a
        // factor it keeps between 0.5 and 2.
        int pressTime = 500;
        if (GtkSettings* settings = gtk_widget_get_settings(r.outer))
            g_object_get(settings, "gtk-long-press-time", &pressTime, nullptr);
        // With a system time of 500 ms, a wish of 0.75 s gives a factor of 1.5. A wish of 3 s
        // gives 6, is limited to 2 and fires after 1 s. The max keeps a setting of 0 from dividing
        // by zero.
        const double factor = press->minimumDuration * 1000.0 / std::max(1, pressTime);
        gtk_gesture_long_press_set_delay_factor(GTK_GESTURE_LONG_PRESS(r.longPress), std::clamp(factor, 0.5, 2.0));
    }

    if (drag && !r.drag) {
        GtkGesture* g = gtk_gesture_drag_new();
        g_signal_connect_data(g, "drag-begin", G_CALLBACK(onDragBegin), data(), dropGestureData, GConnectFlags(0));
        g_signal_connect_data(g, "drag-update", G_CALLBACK(onDragUpdate), data(), dropGestureData, GConnectFlags(0));
        g_signal_connect_data(g, "drag-end", G_CALLBACK(onDragEnd), data(), dropGestureData, GConnectFlags(0));
        r.drag = GTK_EVENT_CONTROLLER(g);
        gtk_widget_add_controller(r.outer, r.drag);
    } else if (!drag && r.drag) {
        gtk_widget_remove_controller(r.outer, std::exchange(r.drag, nullptr));
    }
    if (drag) {
        // Recognised together with the gestures inside: see the events first
        // and never claim them.
        gtk_event_controller_set_propagation_phase(r.drag, drag->simultaneous ? GTK_PHASE_CAPTURE : GTK_PHASE_BUBBLE);
    }
}

// Gives back everything a record holds, from the outside in. The widgets of child records are not
// destroyed with it, since those records hold references of their own.
void GtkHost::Impl::destroyRecord(Record& r) {
    if (r.gestureWidget) {
        for (GtkEventController** c : {&r.tap, &r.longPress, &r.drag})
            if (*c) gtk_widget_remove_controller(r.gestureWidget, std::exchange(*c, nullptr));
    }
    // The outermost layer goes first. The inner ones are still held by the record's references
    // when the layer around them disappears.
    for (auto it = r.layers.rbegin(); it != r.layers.rend(); ++it) {
        hw::layerSetAllocated(*it, nullptr);
        hw::detach(*it);
        g_object_unref(*it);
    }
    r.layers.clear();
    if (r.holder) {
        hw::detach(r.holder);
        g_object_unref(r.holder);
        r.holder = nullptr;
    }
    if (r.content) {
        if (r.tick) gtk_widget_remove_tick_callback(r.content, r.tick);
        bool shared = false;
        if (r.variant == Variant::platform) {
            // The platform's widget outlives its place in the tree, and may
            // already have moved to another place in this rebuild.
            for (const auto& [id, other] : records)
                if (other.get() != &r && other->content == r.content && other->generation == generation) shared = true;
            if (!shared) {
                // The widget may be shown again at another place, so it leaves without the name
                // and style of this one.
                gtk_widget_set_name(r.content, nullptr);
                applyCss(r.content, {});
            }
        }
        // Another record reached in this rendering already shows the widget, so detaching it would
        // pull it out of its new place; only this record's reference is given back.
        if (!shared) hw::detach(r.content);
        g_object_unref(r.content);
        r.content = nullptr;
        // A platform widget may live on in the cache, so it is not counted as destroyed with its
        // record.
        if (r.variant != Variant::platform) ++counts.destroyed;
    }
    r.outer = nullptr;
}

// ---- Presentations and alerts -----------------------------------------------

void GtkHost::Impl::renderPresentations() {
    std::vector<GtkWidget*> layersInOrder;
    std::unordered_set<std::string> seen;
    lastPresentations.clear();
    for (std::size_t i = 0; i < shown.size(); ++i) {  // content may present more
        // A copy, because rendering the content may add to `shown` and move its elements.
        const ShownPresentation entry = shown[i];
        const ui::Presentation& p = *entry.presentation;
        // If two modifiers present content with the same identity, only the first is shown.
        if (!p.presented || !seen.insert(entry.identity).second) continue;
        lastPresentations.push_back(&p);
        RenderContext cx;
        // Presented content starts from an empty context: it inherits neither axis, text alignment
        // nor modifiers from the view that presents it.
        auto widgets = renderNode(*p.presented, cx, {});

        PresentedLayer& layer = presented[entry.identity];
        const bool sheet = p.style == ui::Presentation::Style::sheet;
        if (!layer.layer) {
            layer.layer = own(hw::layerNew());
            if (sheet) {
                layer.panel = hw::layerNew();
                hw::layerSetChildren(layer.layer, {}, layer.panel, {});
            }
        }
        hw::LayerLayout settings;
        settings.hit = true;
        GtkWidget* host = layer.layer;
        Style style;
        if (sheet) {
            // A sheet is two layers: an outer one that dims what lies behind, and a white panel
            // with rounded top corners that holds the content.
            style.background = Color{0, 0, 0, 0.2};
            hw::LayerLayout panelLayout;
            panelLayout.hit = true;
            panelLayout.inset.bottom = options.safeArea.bottom;
            hw::layerSetLayout(layer.panel, panelLayout);
            Style panelStyle;
            panelStyle.background = ui::colors::white;
            panelStyle.radius = "10px 10px 0 0";
            applyCss(layer.panel, panelStyle.css());
            gtk_widget_set_overflow(layer.panel, GTK_OVERFLOW_HIDDEN);
            // The panel starts 10 below the top safe area, so an inset of 47 gives a margin of 57
            // and a strip of the dimmed background stays visible.
            gtk_widget_set_margin_top(layer.panel, static_cast<int>(options.safeArea.top + 10));
            gtk_widget_set_halign(layer.panel, GTK_ALIGN_FILL);
            gtk_widget_set_valign(layer.panel, GTK_ALIGN_FILL);
            host = layer.panel;
        } else {
            // Here the content is kept inside the safe area while the background, drawn by the
            // layer itself, reaches the edges. With a clear background the view below shows
            // through.
            settings.inset = options.safeArea;
            if (!p.options.clearBackground) style.background = ui::colors::white;
        }
        hw::layerSetLayout(layer.layer, settings);
        applyCss(layer.layer, style.css());
        GtkWidget* content = nullptr;
        if (widgets.size() == 1) {
            content = widgets[0];
        } else {
            if (!layer.holder) layer.holder = hw::boxNew(GTK_ORIENTATION_VERTICAL, static_cast<int>(kDefaultSpacing));
            hw::boxSetChildren(layer.holder, widgets);
            content = layer.holder;
        }
        place(content, GTK_ALIGN_CENTER, GTK_ALIGN_CENTER);
        hw::layerSetChildren(host, {}, content, {});
        gtk_widget_set_halign(layer.layer, GTK_ALIGN_FILL);
        gtk_widget_set_valign(layer.layer, GTK_ALIGN_FILL);
        layersInOrder.push_back(layer.layer);
    }

    // Layers of presentations that were not met in this pass are taken down. Their content
    // survives this through its records, which render() sweeps right afterwards.
    for (auto it = presented.begin(); it != presented.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        hw::detach(it->second.layer);
        g_object_unref(it->second.layer);
        it = presented.erase(it);
    }
    // Over the root, in presentation order, under anything added above (toasts).
    GtkWidget* previous = rootLayer;
    for (GtkWidget* layer : layersInOrder) {
        // A layer that is already in the overlay is not added again, so an open presentation keeps
        // its focus and scroll position.
        if (gtk_widget_get_parent(layer) != overlay) {
            hw::detach(layer);
            gtk_overlay_add_overlay(GTK_OVERLAY(overlay), layer);
            gtk_overlay_set_measure_overlay(GTK_OVERLAY(overlay), layer, FALSE);
        }
        // The order of siblings is the order of drawing. Each layer is moved directly behind the
        // one before it, starting from the root layer, so widgets that others have added to the
        // overlay end up on top.
        if (gtk_widget_get_prev_sibling(layer) != previous) gtk_widget_insert_after(layer, overlay, previous);
        previous = layer;
    }
}

// Opens a dialog for each alert that is shown and has none yet, and closes those whose alert is no
// longer shown. Entries are matched by the key from collect().
void GtkHost::Impl::syncAlerts() {
    std::set<std::string> keys;
    for (const auto& a : shownAlerts) {
        keys.insert(a.key);
        auto& entry = alerts[a.key];
        // Refreshed even when the dialog is already open, because answer() reads the flag and the
        // buttons through this pointer and the old tree is gone. The open dialog keeps the texts
        // it was made with.
        entry.alert = a.alert;
        if (entry.dialog) continue;
        GtkWindow* parent = window;
        // A host without a window of its own uses the one its overlay has been placed in, if there
        // is one.
        if (!parent) {
            GtkRoot* root = gtk_widget_get_root(overlay);
            if (root && GTK_IS_WINDOW(root)) parent = GTK_WINDOW(root);
        }
        const ui::Alert& alert = a.alert->alert;
        // The title is passed as an argument to "%s", so a percent sign in it is shown and not
        // read as a format.
        GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                   GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", alert.title.c_str());
        if (!alert.message.empty())
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.message.c_str());
        if (alert.buttons.empty()) {
            gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", 0);
        } else {
            for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
                const auto& b = alert.buttons[i];
                // The response id is the button's position, which answer() turns back into the
                // button.
                GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), b.label.c_str(), static_cast<int>(i));
                if (b.role == ui::AlertButton::Role::destructive) gtk_widget_add_css_class(button, "destructive-action");
            }
        }
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                auto* g = static_cast<GestureData*>(data);
                if (auto host = g->host.lock()) host->answer(g->identity, response);
            }),
            new GestureData{weak_from_this(), a.key}, dropGestureData, GConnectFlags(0));
        entry.dialog = dialog;
        gtk_window_present(GTK_WINDOW(dialog));
    }
    for (auto it = alerts.begin(); it != alerts.end();) {
        if (keys.count(it->first)) {
            ++it;
            continue;
        }
        // The flag went false without a button: the alert just closes.
        if (it->second.dialog) gtk_window_destroy(GTK_WINDOW(it->second.dialog));
        it = alerts.erase(it);
    }
}

// Ends an alert in a fixed order: entry, dialog, flag, action. The action runs last, so it finds
// the alert closed and may open another.
void GtkHost::Impl::answer(const std::string& key, int response) {
    auto it = alerts.find(key);
    if (it == alerts.end()) return;
    const ui::AlertPresentation* shownAlert = it->second.alert;
    GtkWidget* dialog = it->second.dialog;
    // Removed before the flag is cleared, because the rebuild that follows runs syncAlerts, which
    // would otherwise destroy the same dialog a second time.
    alerts.erase(it);
    // Copy first: closing the alert rebuilds the tree that holds it.
    auto flag = shownAlert->isPresented;
    std::function<void()> action;
    const auto& buttons = shownAlert->alert.buttons;
    // GTK's own responses, such as closing the window, are negative. Response 0 of the added OK
    // button also fails this test, as the list is empty then, and ends without an action.
    if (response >= 0 && static_cast<std::size_t>(response) < buttons.size()) {
        action = buttons[static_cast<std::size_t>(response)].action;
    } else {
        // Closed without a button (Escape, the window's close): the cancel
        // button's action, as the platform does.
        for (const auto& b : buttons)
            if (b.role == ui::AlertButton::Role::cancel) action = b.action;
    }
    gtk_window_destroy(GTK_WINDOW(dialog));
    flag.set(false);
    if (action) action();
}

// ---- Symbols ---------------------------------------------------------------

std::string iconNameForSymbol(const std::string& symbol) {
    // Built at the first call and kept. Several symbols share an icon where the desktop's icon
    // names make no distinction, as with the three xmark forms.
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
    auto it = names.find(symbol);
    // A symbol without an entry gives the standard icon for a missing image, so the gap shows on
    // screen instead of leaving an empty place.
    return it == names.end() ? "image-missing" : it->second;
}

}  // namespace twk::platform::desktop
