#include "ui/gtk/HostModifiers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ui/gtk/HostFocusRing.h"
#include "ui/gtk/HostImpl.h"

namespace twk::platform::desktop {

namespace hw = hostwidgets;

namespace host {

ModifierPlan planModifiers(const std::vector<const ui::Modifier*>& mods, const ModifierInputs& inputs) {
    ModifierPlan plan;
    auto& steps = plan.steps;
    steps.resize(1);
    auto layerAt = [&](int before) -> ModifierStep& {
        // The current layer when it can still take a modifier of a stage
        // lower than `before`; a new layer around it otherwise.
        if (!steps.back().layer || steps.back().stage >= before) {
            ModifierStep s;
            s.layer = true;
            steps.push_back(std::move(s));
        }
        return steps.back();
    };
    // Offsets and rotations go on a layer that has not been clipped, or on
    // the one they already moved.
    auto movable = [&]() -> ModifierStep& {
        ModifierStep* s = &steps.back();
        if (!(s->layer && (s->stage < Stage::clipped || s->stage == Stage::moved))) s = &layerAt(0);
        s->stage = Stage::moved;
        return *s;
    };
    auto animationFor = [&](std::size_t index) {
        return inputs.animationFor ? inputs.animationFor(index) : std::nullopt;
    };

    for (std::size_t index = 0; index < mods.size(); ++index) {
        const ui::Modifier* m = mods[index];
        if (const auto* p = std::get_if<ui::Padding>(m)) {
            const double len = p->length.value_or(kDefaultPadding);
            if (len < 0) {
                // GTK's margins cannot be negative (it warns and measures
                // wrongly): a layer of its own whose inset lets the view take
                // less room than it draws in, drawn past its edge.
                ModifierStep s;
                s.layer = true;
                if (p->edges.contains(Edge::top)) s.settings.inset.top += len;
                if (p->edges.contains(Edge::leading)) s.settings.inset.left += len;
                if (p->edges.contains(Edge::bottom)) s.settings.inset.bottom += len;
                if (p->edges.contains(Edge::trailing)) s.settings.inset.right += len;
                s.stage = Stage::spaced;
                steps.push_back(std::move(s));
                continue;
            }
            ModifierStep& s = steps.back();
            if (p->edges.contains(Edge::top)) s.margin[0] += len;
            if (p->edges.contains(Edge::leading)) s.margin[1] += len;
            if (p->edges.contains(Edge::bottom)) s.margin[2] += len;
            if (p->edges.contains(Edge::trailing)) s.margin[3] += len;
            s.stage = Stage::spaced;
        } else if (const auto* f = std::get_if<ui::Frame>(m)) {
            ModifierStep& s = layerAt(Stage::framed);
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
            // A fitted image's box sits in the frame where the frame aligns it.
            auto fraction = [](GtkAlign a) { return a == GTK_ALIGN_START ? 0.f : a == GTK_ALIGN_END ? 1.f : 0.5f; };
            s.settings.fitXalign = fraction(s.mainH);
            s.settings.fitYalign = fraction(s.mainV);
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
            ModifierStep& s = layerAt(Stage::extended);
            s.settings.extendEdges |= i->edges.bits();
            s.settings.safeArea = inputs.safeArea;
            s.stage = Stage::extended;
        } else if (const auto* b = std::get_if<ui::Background>(m)) {
            ModifierStep& s = layerAt(Stage::decorated + 1);
            if (b->content) s.decorations.push_back({&*b->content, b->alignment, true});
            s.stage = Stage::decorated;
        } else if (const auto* o = std::get_if<ui::Overlay>(m)) {
            ModifierStep& s = layerAt(Stage::decorated + 1);
            if (o->content) s.decorations.push_back({&*o->content, o->alignment, false});
            s.stage = Stage::decorated;
        } else if (const auto* c = std::get_if<ui::CornerRadius>(m)) {
            ModifierStep& s = layerAt(Stage::clipped);
            s.style.radius = cssPixels(c->radius);
            s.clip = true;
            s.stage = Stage::clipped;
        } else if (const auto* c = std::get_if<ui::ClipShape>(m)) {
            ModifierStep& s = layerAt(Stage::clipped);
            s.style.radius = clipRadius(c->shape);
            s.clip = true;
            s.stage = Stage::clipped;
        } else if (const auto* sh = std::get_if<ui::Shadow>(m)) {
            ModifierStep& s = layerAt(Stage::effects);
            s.style.shadow = *sh;
            // The shadow of a shape follows its outline (a box's otherwise).
            if (!s.style.radius && steps.size() == 2 && inputs.shape) s.style.radius = clipRadius(*inputs.shape);
            s.stage = Stage::effects;
        } else if (const auto* op = std::get_if<ui::Opacity>(m)) {
            steps.back().opacity *= std::clamp(op->value, 0.0, 1.0);
            if (!steps.back().opacityAnimation) steps.back().opacityAnimation = animationFor(index);
        } else if (const auto* off = std::get_if<ui::Offset>(m)) {
            ModifierStep& s = movable();
            s.settings.offsetX += off->x;
            s.settings.offsetY += off->y;
            if (!s.offsetAnimation) s.offsetAnimation = animationFor(index);
        } else if (const auto* rot = std::get_if<ui::Rotation>(m)) {
            ModifierStep& s = movable();
            s.settings.rotationDegrees += rot->degrees;
            if (!s.rotationAnimation) s.rotationAnimation = animationFor(index);
        } else if (const auto* fg = std::get_if<ui::ForegroundColor>(m)) {
            if (!steps.back().style.color) steps.back().style.color = fg->color;
        } else if (const auto* font = std::get_if<ui::Font>(m)) {
            if (!steps.back().style.font) steps.back().style.font = *font;
        } else if (const auto* id = std::get_if<ui::AccessibilityId>(m)) {
            if (plan.name.empty()) plan.name = id->id;
        } else if (std::holds_alternative<ui::ContentShape>(*m)) {
            steps.back().hit = true;
        } else if (std::holds_alternative<ui::OnSizeChange>(*m)) {
            ModifierStep& s = layerAt(Stage::effects + 1);
            s.sizeReports.push_back(plan.sizeReports++);
            s.stage = std::max<int>(s.stage, Stage::framed);
        }
    }
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const ModifierStep& s = steps[i];
        // A frame counts when it gives a size, a least size or a bound; one
        // only as large as offered (a screen-wide frame) does not.
        const auto bounded = [](const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0; };
        const hostwidgets::LayerLayout& f = s.settings;
        if (!s.decorations.empty() || s.clip || s.style.background || s.style.shadow || bounded(f.width) ||
            bounded(f.height) || bounded(f.minWidth) || bounded(f.maxWidth) || bounded(f.minHeight) ||
            bounded(f.maxHeight))
            plan.drawnExtent = i;
    }
    return plan;
}

void fitFocusRing(ModifierPlan& plan, bool button) {
    auto& steps = plan.steps;
    ModifierPlan::Ring ring;
    std::optional<std::string> radius;
    double stroke = 0;
    for (std::size_t i = 0; i <= plan.drawnExtent && i < steps.size(); ++i) {
        const ModifierStep& s = steps[i];
        if (!ring.fill && s.style.background) ring.fill = s.style.background;
        if (!radius && s.clip && s.style.radius) radius = s.style.radius;
        for (const Decoration& d : s.decorations) {
            const ui::Node& n = *d.content;
            if (d.below && !ring.fill && n.kind() == ui::NodeKind::color) ring.fill = n.args<ui::ColorArgs>().color;
            if (n.kind() != ui::NodeKind::shape) continue;
            const auto& shape = n.args<ui::ShapeArgs>();
            if (d.below && !ring.fill && shape.fill) ring.fill = shape.fill;
            if (!d.below && shape.stroke && shape.stroke->lineWidth > stroke) {
                stroke = shape.stroke->lineWidth;
                ring.outline = shape.stroke->color;
            }
        }
    }
    // A button's ring is drawn by its own widget, beneath what is drawn over
    // it: inside its outline, and rounded like its clip. A tapped view's ring
    // is its outermost widget's, over everything in it.
    ring.step = button ? 0 : steps.size() - 1;
    if (button) {
        ring.inset = 2 + std::ceil(stroke / 2);
        Style& style = steps.front().style;
        if (!style.radius && radius) style.radius = radius;
    } else {
        ring.outline.reset();  // drawn under the ring, not around it
    }
    plan.ring = ring;
}

ModifierAnimations::ModifierAnimations(const std::vector<const ui::Modifier*>& mods,
                                       std::vector<std::shared_ptr<const ui::detail::Watched>>& lastValues, bool fresh,
                                       std::optional<ui::Animation> transaction)
    : fresh_(fresh), transaction_(std::move(transaction)) {
    std::vector<std::shared_ptr<const ui::detail::Watched>> values;
    for (std::size_t i = 0; i < mods.size(); ++i) {
        const auto* a = std::get_if<ui::Animated>(mods[i]);
        if (!a) continue;
        const std::size_t k = values.size();
        if (k < lastValues.size() && lastValues[k] && a->value && !a->value->equals(*lastValues[k]))
            changed_.emplace_back(i, a);
        values.push_back(a->value);
    }
    lastValues = std::move(values);
}

std::optional<ui::Animation> ModifierAnimations::forModifier(std::size_t index) const {
    if (fresh_) return std::nullopt;
    for (const auto& [i, a] : changed_)
        if (i > index) return a->animation;
    return transaction_;
}

}  // namespace host

void GtkHost::Impl::applyModifiers(host::Record& r, const host::RenderContext& cx) {
    const host::ModifierAnimations animations(r.mods, r.animatedValues, r.fresh,
                                              runtime ? runtime->lastAnimation() : std::nullopt);
    host::ModifierInputs inputs;
    inputs.safeArea = safeArea;
    if (r.kind == ui::NodeKind::shape && r.node) inputs.shape = &r.node->args<ui::ShapeArgs>().shape;
    inputs.animationFor = [&animations](std::size_t index) { return animations.forModifier(index); };
    host::ModifierPlan plan = host::planModifiers(r.mods, inputs);
    auto& steps = plan.steps;
    // A wrapping text sits in a layer of its own that measures it by the
    // host's rules (HostText.h) and gives it its whole box: GtkLabel guesses
    // a width of its own for a wrapping label, and asked at a row's height
    // goes as narrow as the lines that fit allow. The text's paddings are the
    // layer's margins.
    if (r.kind == ui::NodeKind::text && r.node && r.content && GTK_IS_LABEL(r.content) &&
        gtk_label_get_wrap(GTK_LABEL(r.content))) {
        host::ModifierStep around;
        around.layer = true;
        around.stage = host::Stage::spaced;
        around.settings.text = true;
        around.settings.textLines = r.node->args<ui::TextArgs>().lineLimit.value_or(-1);
        std::copy(std::begin(steps[0].margin), std::end(steps[0].margin), std::begin(around.margin));
        std::fill(std::begin(steps[0].margin), std::end(steps[0].margin), 0.0);
        steps.insert(steps.begin() + 1, std::move(around));
        if (plan.drawnExtent > 0) ++plan.drawnExtent;
    }
    if (r.fresh && plan.sizeReports > 0) layoutNow = true;

    // A control takes the pointer over all that is drawn of it (its fill,
    // frame and outline), not only over its label: a button's own widget
    // fills those layers, and a tapped view's outermost drawn layer takes the
    // pointer over its whole box.
    const bool button = r.kind == ui::NodeKind::button && r.content && GTK_IS_BUTTON(r.content);
    const bool tapped =
        !button && (host::firstModifier<ui::OnTap>(r.mods) || host::firstModifier<ui::OnLongPress>(r.mods));
    if (tapped && plan.drawnExtent > 0) steps[plan.drawnExtent].hit = true;
    if (button || tapped) host::fitFocusRing(plan, button);

    // Backgrounds and overlays are drawn where they attach, not along a stack;
    // each later background lies further down.
    host::RenderContext attached = cx;
    attached.axis = host::RenderContext::Axis::none;
    struct Drawn {
        std::vector<GtkWidget*> below, above;
    };
    std::vector<Drawn> drawn;  // by step, once a step has any
    for (std::size_t i = 0; i < steps.size(); ++i) {
        for (const host::Decoration& d : steps[i].decorations) {
            auto ws = renderNode(*d.content, attached, {});
            for (GtkWidget* w : ws) host::place(w, host::horizontalOf(d.alignment), host::verticalOf(d.alignment));
            if (drawn.empty()) drawn.resize(steps.size());
            auto& [below, above] = drawn[i];
            if (d.below) below.insert(below.begin(), ws.begin(), ws.end());
            else above.insert(above.end(), ws.begin(), ws.end());
        }
    }
    static const Drawn none;
    // What is drawn over a button (its outline) is part of it: a press there
    // reaches the button beneath.
    if (button)
        for (std::size_t i = 0; i < drawn.size() && i <= plan.drawnExtent; ++i)
            for (GtkWidget* w : drawn[i].above) gtk_widget_set_can_target(w, FALSE);

    // Layers: reuse by position, add or drop at the outside.
    const std::size_t wanted = steps.size() - 1;
    while (r.layers.size() < wanted) r.layers.push_back(host::own(hw::layerNew()));
    while (r.layers.size() > wanted) {
        GtkWidget* dropped = r.layers.back();
        r.layers.pop_back();
        hw::layerSetAllocated(dropped, nullptr);
        hw::detach(dropped);
        g_object_unref(dropped);
    }

    GtkWidget* inner = nullptr;
    bool labelPlaced = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        host::ModifierStep& s = steps[i];
        GtkWidget* w = i == 0 ? r.content : r.layers[i - 1];
        if (!w) continue;
        if (s.layer) {
            s.settings.hit = s.hit;
            motions.showOffset(r, w, s.settings, s.offsetAnimation);
            motions.showRotation(r, w, s.settings, s.rotationAnimation);
            hw::layerSetLayout(w, s.settings);
            if (inner) {
                const bool flexH = gtk_widget_compute_expand(inner, GTK_ORIENTATION_HORIZONTAL);
                const bool flexV = gtk_widget_compute_expand(inner, GTK_ORIENTATION_VERTICAL);
                // A button fills what is drawn of it; its label then sits
                // where the frame would have put the button.
                const bool fills = button && i <= plan.drawnExtent;
                gtk_widget_set_halign(inner, fills || flexH || !s.framedH ? GTK_ALIGN_FILL : s.mainH);
                gtk_widget_set_valign(inner, fills || flexV || !s.framedV ? GTK_ALIGN_FILL : s.mainV);
                if (fills && (s.framedH || s.framedV) && !labelPlaced) {
                    if (GtkWidget* label = gtk_button_get_child(GTK_BUTTON(r.content))) {
                        if (s.framedH && !flexH) gtk_widget_set_halign(label, s.mainH);
                        if (s.framedV && !flexV) gtk_widget_set_valign(label, s.mainV);
                    }
                    labelPlaced = true;
                }
                // Backgrounds and overlays take the layer's size and never
                // make it flexible: only the main child and the frame decide.
                std::optional<bool> expandH = s.hexpand ? s.hexpand : std::optional<bool>(flexH);
                std::optional<bool> expandV = s.vexpand ? s.vexpand : std::optional<bool>(flexV);
                // A fitted image framed on one side takes, on the other, the
                // length its ratio gives, and no more.
                if (hw::fittedImageLayer(inner)) {
                    if (s.hexpand == false && !s.vexpand) expandV = false;
                    if (s.vexpand == false && !s.hexpand) expandH = false;
                }
                host::setExpand(w, expandH, expandV);
            } else {
                host::setExpand(w, s.hexpand, s.vexpand);
            }
            const Drawn& decorations = i < drawn.size() ? drawn[i] : none;
            hw::layerSetChildren(w, decorations.below, inner, decorations.above);
            if (s.sizeReports.empty()) {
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
        gtk_widget_set_margin_top(w, static_cast<int>(std::lround(s.margin[0])));
        gtk_widget_set_margin_start(w, static_cast<int>(std::lround(s.margin[1])));
        gtk_widget_set_margin_bottom(w, static_cast<int>(std::lround(s.margin[2])));
        gtk_widget_set_margin_end(w, static_cast<int>(std::lround(s.margin[3])));
        motions.showOpacity(r, w, s.opacity, s.opacityAnimation);
        if (i > 0 || r.variant != host::Variant::platform) styles.apply(w, s.style.css());
        inner = w;
    }
    r.outer = inner;
    if (plan.ring) {
        GtkWidget* ringWidget = plan.ring->step == 0 ? r.content : r.layers[plan.ring->step - 1];
        if (ringWidget) host::noteFocusRing(ringWidget, r.outer, *plan.ring);
    }

    // The accessibility id names the outermost widget only.
    const std::string& name = plan.name;
    if (r.name != name || (r.outer && g_strcmp0(gtk_widget_get_name(r.outer), name.c_str()) != 0 && !name.empty())) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            GtkWidget* w = i == 0 ? r.content : r.layers[i - 1];
            if (w && w != r.outer && r.variant != host::Variant::platform) gtk_widget_set_name(w, nullptr);
        }
        if (r.outer && !name.empty()) gtk_widget_set_name(r.outer, name.c_str());
        r.name = name;
    }
}

}  // namespace twk::platform::desktop
