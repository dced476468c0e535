/*
 * Chooses the builder for a node kind and builds the widgets of texts, colours, shapes, spacers,
 * dividers, progress views and platform views. A builder works on a record that outlives the
 * build: it first decides whether the widget held there can stay, calls `replace` if not, and then
 * applies the node's current arguments to `r.content`. A kept widget still carries the settings of
 * the last build, so a value that can change has to be set again or cleared. `replace` keeps the
 * record's reference, tick callback and counts in step, so content should be swapped through it
 * and not by assigning `r.content`.
 */
#include "ui/gtk/NodeBuilders.h"

#include <algorithm>
#include <utility>

#include "ui/gtk/HostAccessibility.h"
#include "ui/gtk/HostImpl.h"
#include "ui/gtk/HostModifiers.h"
#include "ui/gtk/HostText.h"

namespace twk::platform::desktop::host {

namespace hw = hostwidgets;
using ui::NodeKind;

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new kind that was given no case here.
ContentBuilder contentBuilder(NodeKind kind) {
    switch (kind) {
        case NodeKind::vstack: return buildVStack;
        case NodeKind::lazyVStack: return buildLazyVStack;
        case NodeKind::hstack:
        case NodeKind::lazyHStack: return buildHStack;
        case NodeKind::zstack: return buildZStack;
        case NodeKind::text: return buildText;
        case NodeKind::image: return buildImage;
        case NodeKind::color: return buildColor;
        case NodeKind::shape: return buildShape;
        case NodeKind::spacer: return buildSpacer;
        case NodeKind::divider: return buildDivider;
        case NodeKind::scrollView: return buildScrollView;
        case NodeKind::lazyVGrid:
        case NodeKind::lazyHGrid: return buildGrid;
        case NodeKind::pager: return buildPager;
        case NodeKind::button: return buildButton;
        case NodeKind::progress: return buildProgress;
        case NodeKind::platformView: return buildPlatformView;
        case NodeKind::geometryReader: return buildGeometryReader;
        case NodeKind::vectorAnimation: return buildVectorAnimation;
        case NodeKind::empty:
        case NodeKind::group:
        case NodeKind::view: break;
    }
    return nullptr;
}

// The old widget is let go in a fixed order: its tick callback is removed while the widget still
// exists, then it leaves its parent, and only then is the record's reference dropped. That
// reference keeps it alive through `detach`, even if the parent held the only other one. On a
// first build there is no old content and only `created` goes up.
void ContentBuild::replace(GtkWidget* widget, Variant variant) {
    if (r.content) {
        if (r.tick) gtk_widget_remove_tick_callback(r.content, r.tick);
        hw::detach(r.content);
        g_object_unref(r.content);
        ++host.counts.destroyed;
    }
    // These fields describe the old content. A tick id left here, for instance, would make
    // `buildProgress` believe that a new bar already has its callback.
    r.tick = 0;
    r.part = r.dots = nullptr;
    r.imageKey.clear();
    r.pixels.reset();
    r.content = own(widget);
    r.variant = variant;
    ++host.counts.created;
}

// The context is copied before it is changed, so the node's siblings and its own builder still see
// the one they were given.
std::vector<GtkWidget*> ContentBuild::renderChildren(RenderContext::Axis axis, bool besideUnboundedView) {
    RenderContext c = cx;
    c.axis = axis;
    c.besideUnboundedView = besideUnboundedView;
    // Only a scroll view's own content is directly in it.
    if (node().kind() != ui::NodeKind::scrollView) c.verticalScroll = nullptr;
    std::vector<GtkWidget*> out;
    for (const auto& child : node().children()) {
        // One child can give several widgets or none: a group has no widget of its own, so a group
        // of three texts adds three entries here, in order.
        auto ws = host.renderNode(child, c, {});
        out.insert(out.end(), ws.begin(), ws.end());
    }
    return out;
}

void buildText(ContentBuild& b) {
    Record& r = b.r;
    const std::string& text = b.node().args<ui::TextArgs>().text;
    if (text.empty()) {
        // An empty text takes no room (a label keeps a line's height).
        if (r.variant != Variant::emptyText) b.replace(hw::boxNew(GTK_ORIENTATION_VERTICAL, 0), Variant::emptyText);
        return;
    }
    // The box that stands for an empty text is no label, so going from empty to non-empty text
    // needs a new widget just as a first build does.
    const bool made = !r.content || r.variant == Variant::emptyText;
    if (made) {
        b.replace(gtk_label_new(nullptr), Variant::none);
        hosttext::makeWrapping(GTK_LABEL(r.content));
    }
    GtkLabel* label = GTK_LABEL(r.content);
    if (text != gtk_label_get_text(label)) gtk_label_set_text(label, text.c_str());
    const auto alignment = b.cx.textAlignment.value_or(ui::TextAlignment::leading);
    // Both settings are needed: justification lines up the lines of a text with one another, while
    // `xalign` places the text as a whole within the label's width.
    gtk_label_set_justify(label, alignment == ui::TextAlignment::center     ? GTK_JUSTIFY_CENTER
                                 : alignment == ui::TextAlignment::trailing ? GTK_JUSTIFY_RIGHT
                                                                            : GTK_JUSTIFY_LEFT);
    gtk_label_set_xalign(label, alignment == ui::TextAlignment::center     ? 0.5f
                                : alignment == ui::TextAlignment::trailing ? 1.f
                                                                           : 0.f);
    const auto* fixed = firstModifier<ui::FixedSize>(r.mods);
    const auto lines = b.node().args<ui::TextArgs>().lineLimit;
    // One line is cut short at its end rather than wrapped.
    const bool oneLine = lines && *lines == 1;
    const bool wrap = !(fixed && fixed->horizontal) && !oneLine;
    // Read before the next call changes it: further down it tells a label that was wrapping
    // already from one that only now starts to.
    const bool wrapped = gtk_label_get_wrap(label);
    gtk_label_set_wrap(label, wrap);
    // A wrapping label's lines are cut to its box by the layer around it
    // (HostText.h); set here, they would be set back at every rebuild.
    if (wrap && !made && wrapped) return;
    // Reached by a new label, one that does not wrap, or one that has just begun to. For example,
    // when a limit of 1 becomes 3, the label still has one line set from before; this build sets
    // 3, and later builds return above.
    gtk_label_set_lines(label, lines ? *lines : -1);
    gtk_label_set_ellipsize(label, lines ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
}

void buildColor(ContentBuild& b) {
    if (!b.r.content) b.replace(hw::shapeNew(), Variant::none);
    const Color c = b.node().args<ui::ColorArgs>().color;
    // Starts from the defaults at each build, so nothing of an earlier colour lingers.
    hw::ShapeStyle settings;
    settings.fill = c;
    // A fully transparent colour still takes its room but lets clicks through to what lies
    // beneath.
    settings.hit = c.alpha > 0;
    hw::shapeSetStyle(b.r.content, settings);
    setExpand(b.r.content, true, true);
}

void buildShape(ContentBuild& b) {
    if (!b.r.content) b.replace(hw::shapeNew(), Variant::none);
    const auto& a = b.node().args<ui::ShapeArgs>();
    hw::ShapeStyle settings;
    settings.path = shapePath(a.shape.kind);
    settings.cornerRadius = a.shape.cornerRadius;
    settings.fill = a.fill;
    // Without a stroke the line settings keep their defaults, whatever an earlier build had set.
    if (a.stroke) {
        settings.stroke = a.stroke->color;
        settings.lineWidth = a.stroke->lineWidth;
        settings.lineCap = a.stroke->lineCap;
        settings.lineJoin = a.stroke->lineJoin;
        settings.miterLimit = a.stroke->miterLimit;
    }
    settings.trimFrom = a.trimFrom;
    settings.trimTo = a.trimTo;
    hw::shapeSetStyle(b.r.content, settings);
    setExpand(b.r.content, true, true);
}

void buildSpacer(ContentBuild& b) {
    if (!b.r.content) b.replace(hw::boxNew(GTK_ORIENTATION_VERTICAL, 0), Variant::none);
    // The axis and the neighbours can change while the node stays the same, so size and expansion
    // are worked out anew for a kept box too.
    const SpacerSize size = spacerSize(b.cx.axis, b.node().args<ui::SpacerArgs>().minLength, b.cx.besideUnboundedView);
    gtk_widget_set_size_request(b.r.content, size.width, size.height);
    setExpand(b.r.content, size.hexpand, size.vexpand);
}

void buildDivider(ContentBuild& b) {
    Record& r = b.r;
    // A divider runs across its stack: between the children of a horizontal one it is a vertical
    // line that grows in height only.
    const bool vertical = b.cx.axis == RenderContext::Axis::horizontal;
    const GtkOrientation o = vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
    // The same node can move to a stack of the other axis, and the separator is then made anew.
    if (!r.content || gtk_orientable_get_orientation(GTK_ORIENTABLE(r.content)) != o)
        b.replace(gtk_separator_new(o), Variant::none);
    setExpand(r.content, vertical ? std::optional<bool>(false) : std::optional<bool>(true),
              vertical ? std::optional<bool>(true) : std::optional<bool>(false));
}

void buildProgress(ContentBuild& b) {
    Record& r = b.r;
    const auto& a = b.node().args<ui::ProgressArgs>();
    // A linear bar is one variant with or without a value, while a circular one is a ring with a
    // value and a spinner without.
    const Variant variant = a.style == ui::ProgressArgs::Style::linear ? Variant::linearProgress
                            : a.value                                  ? Variant::ringProgress
                                                                       : Variant::spinner;
    // Only a change of variant makes a new widget: going from 0.3 to 0.6 keeps the bar, and a
    // running spinner is not restarted by a rebuild.
    if (r.variant != variant) {
        switch (variant) {
            case Variant::linearProgress: b.replace(gtk_progress_bar_new(), variant); break;
            case Variant::spinner:
                b.replace(gtk_spinner_new(), variant);
                // A new GTK spinner stands still until it is started.
                gtk_spinner_start(GTK_SPINNER(r.content));
                break;
            default: b.replace(hw::shapeNew(), variant); break;
        }
    }
    if (variant == Variant::linearProgress) {
        GtkProgressBar* bar = GTK_PROGRESS_BAR(r.content);
        if (a.value) {
            // A value ends the pulsing. The id is zeroed as well, so that a bar which loses its
            // value again gets a new callback, and `replace` does not remove this one twice.
            if (r.tick) gtk_widget_remove_tick_callback(r.content, std::exchange(r.tick, 0u));
            gtk_progress_bar_set_fraction(bar, std::clamp(*a.value, 0.0, 1.0));
        } else if (!r.tick) {
            // Without a value the bar pulses from the frame clock. The check on `r.tick` keeps
            // rebuilds from adding a second callback to the same bar.
            r.tick = gtk_widget_add_tick_callback(
                r.content,
                +[](GtkWidget* w, GdkFrameClock* clock, gpointer) -> gboolean {
                    static thread_local gint64 last = 0;
                    const gint64 now = gdk_frame_clock_get_frame_time(clock);
                    // Frame clock times are in microseconds, so 100000 is a tenth of a second.
                    if (now - last > 100000) {
                        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(w));
                        last = now;
                    }
                    return G_SOURCE_CONTINUE;
                },
                nullptr, nullptr);
        }
        b.host.styles.tint(r.content, a.tint);
        setExpand(r.content, true, std::nullopt);
    } else if (variant == Variant::spinner) {
        gtk_widget_set_size_request(r.content, static_cast<int>(kCircularProgressSize),
                                    static_cast<int>(kCircularProgressSize));
        setExpand(r.content, false, false);
    } else {
        hw::ShapeStyle settings;
        settings.path = hw::ShapePath::circle;
        settings.stroke = a.tint.value_or(Color{0, 122 / 255.0, 1, 1});
        settings.track = Color{0.5, 0.5, 0.5, 0.25};
        settings.lineWidth = 3;
        // The value is present here, since only a circular style with a value leads to the ring.
        // It is clamped to the path's length: 0.25 strokes a quarter of the circle over the full
        // track, and 1.4 strokes all of it.
        settings.trimTo = std::clamp(*a.value, 0.0, 1.0);
        settings.fill.reset();
        hw::shapeSetStyle(r.content, settings);
        gtk_widget_set_size_request(r.content, static_cast<int>(kCircularProgressSize),
                                    static_cast<int>(kCircularProgressSize));
        setExpand(r.content, false, false);
    }
}

GtkWidget* platformWidget(GtkHost::Impl& host, const ui::PlatformViewArgs& args) {
    // The object's address is the key. A view without an object is neither looked up nor
    // remembered.
    const void* key = args.object.get();
    if (key)
        if (GtkWidget* kept = host.platformWidgets.find(key)) return kept;
    auto provider = host.options.platformViews.find(args.type);
    // A type that is registered with an empty function counts as having no provider.
    GtkWidget* widget =
        provider != host.options.platformViews.end() && provider->second ? provider->second(args) : nullptr;
    if (!widget) return nullptr;
    host::markForeign(widget);
    ++host.counts.created;
    g_object_ref_sink(widget);
    if (key) host.platformWidgets.remember(args.object, widget);
    g_object_unref(widget);  // the record takes its own reference below
    return widget;
}

namespace {

GtkWidget* platformWidgetOrStandIn(ContentBuild& b, const ui::PlatformViewArgs& args) {
    if (GtkWidget* widget = platformWidget(b.host, args)) return widget;
    // No provider: a visible stand-in naming the view, never a crash.
    b.r.variant = Variant::placeholder;
    return gtk_label_new(("[" + args.type + "]").c_str());
}

}  // namespace

void buildPlatformView(ContentBuild& b) {
    Record& r = b.r;
    const auto& a = b.node().args<ui::PlatformViewArgs>();
    // A view without an object compares null with null, so once built it keeps its content.
    if (!r.content || r.platformObject != a.object.get()) {
        r.platformObject = a.object.get();
        Variant variant = Variant::platform;
        GtkWidget* widget = platformWidgetOrStandIn(b, a);
        if (r.variant == Variant::placeholder) variant = Variant::placeholder;
        else takesFocusByItsOwnRules(widget);
        b.host.takeFromBeneath(widget);
        // `replace` adds one to `created`, so the count is put back afterwards: a widget kept for
        // its object was already counted when it was made.
        const std::size_t created = b.host.counts.created;
        b.replace(widget, variant);
        b.host.counts.created = created;  // counted once, when the provider made it
    }
    setExpand(r.content, true, true);
}

}  // namespace twk::platform::desktop::host
