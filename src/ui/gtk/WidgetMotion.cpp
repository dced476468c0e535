#include "ui/gtk/WidgetMotion.h"

#include "ui/gtk/HostAnimation.h"

namespace twk::platform::desktop::host {

namespace hw = hostwidgets;

// The animated properties of one widget and the frame-clock tick that plays
// them; attached to the widget, so it lives and dies with it.
struct WidgetMotion {
    std::optional<Motion> opacity{};
    std::optional<Motion> offsetX{}, offsetY{};
    std::optional<Motion> rotation{};
    guint tick = 0;
    std::shared_ptr<std::size_t> ticking;  // the host's count of installed ticks
    std::shared_ptr<const WidgetMotions::FrameTime> frameTime;
};

namespace {

const char* const kMotionKey = "twk-motion";

void dropMotion(gpointer data) { delete static_cast<std::shared_ptr<WidgetMotion>*>(data); }

// One frame of a widget's animations, at the frame clock's time.
gboolean motionTick(GtkWidget* w, GdkFrameClock* clock, gpointer data) {
    WidgetMotion& m = **static_cast<std::shared_ptr<WidgetMotion>*>(data);
    const double now = *m.frameTime ? (*m.frameTime)(clock)
                                    : static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / G_USEC_PER_SEC;
    bool more = false;
    if (m.opacity && m.opacity->running()) {
        more = m.opacity->step(now) || more;
        gtk_widget_set_opacity(w, m.opacity->value());
    }
    if ((m.offsetX && m.offsetX->running()) || (m.offsetY && m.offsetY->running())) {
        more = m.offsetX->step(now) || more;
        more = m.offsetY->step(now) || more;
        hw::layerSetOffset(w, m.offsetX->value(), m.offsetY->value());
    }
    if (m.rotation && m.rotation->running()) {
        more = m.rotation->step(now) || more;
        hw::layerSetRotation(w, m.rotation->value());
    }
    return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Runs when the tick ends: finished, taken off, or its widget gone.
void tickEnded(gpointer data) {
    auto* motion = static_cast<std::shared_ptr<WidgetMotion>*>(data);
    (*motion)->tick = 0;
    --*(*motion)->ticking;
    delete motion;
}

}  // namespace

WidgetMotions::WidgetMotions(FrameTime frameTime)
    : frameTime_(std::make_shared<const FrameTime>(std::move(frameTime))) {}

std::shared_ptr<WidgetMotion> WidgetMotions::motionOf(GtkWidget* w, bool create) {
    if (auto* held = static_cast<std::shared_ptr<WidgetMotion>*>(g_object_get_data(G_OBJECT(w), kMotionKey)))
        return *held;
    if (!create) return nullptr;
    auto motion = std::make_shared<WidgetMotion>();
    motion->ticking = ticking_;
    motion->frameTime = frameTime_;
    g_object_set_data_full(G_OBJECT(w), kMotionKey, new std::shared_ptr<WidgetMotion>(motion), dropMotion);
    return motion;
}

// One tick per widget, whatever moves in it and however often it is
// retargeted; it ends itself when everything rests.
void WidgetMotions::play(GtkWidget* w, const std::shared_ptr<WidgetMotion>& motion) {
    const bool running =
        (motion->opacity && motion->opacity->running()) || (motion->offsetX && motion->offsetX->running()) ||
        (motion->offsetY && motion->offsetY->running()) || (motion->rotation && motion->rotation->running());
    if (!running) {
        if (motion->tick) gtk_widget_remove_tick_callback(w, motion->tick);
        return;
    }
    if (motion->tick) return;
    ++*ticking_;
    motion->tick = gtk_widget_add_tick_callback(w, motionTick, new std::shared_ptr<WidgetMotion>(motion), tickEnded);
}

void WidgetMotions::showOpacity(Record& r, GtkWidget* w, double target, const std::optional<ui::Animation>& animation) {
    // Off screen or new, a change shows at once.
    const std::optional<ui::Animation> a = r.fresh || !gtk_widget_get_mapped(w) ? std::nullopt : animation;
    const bool starts = a && gtk_widget_get_opacity(w) != target;
    auto motion = starts || r.moved ? motionOf(w, starts) : nullptr;
    if (!motion) {
        if (gtk_widget_get_opacity(w) != target) gtk_widget_set_opacity(w, target);
        return;
    }
    r.moved = true;
    if (!motion->opacity) motion->opacity.emplace(gtk_widget_get_opacity(w));
    motion->opacity->moveTo(target, a);
    if (gtk_widget_get_opacity(w) != motion->opacity->value()) gtk_widget_set_opacity(w, motion->opacity->value());
    play(w, motion);
}

void WidgetMotions::showOffset(Record& r, GtkWidget* layer, hw::LayerLayout& settings,
                               const std::optional<ui::Animation>& animation) {
    const std::optional<ui::Animation> a = r.fresh || !gtk_widget_get_mapped(layer) ? std::nullopt : animation;
    const hw::LayerLayout& current = hw::layerLayout(layer);
    const bool starts = a && (current.offsetX != settings.offsetX || current.offsetY != settings.offsetY);
    auto motion = starts || r.moved ? motionOf(layer, starts) : nullptr;
    if (!motion) return;
    r.moved = true;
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

void WidgetMotions::showRotation(Record& r, GtkWidget* layer, hw::LayerLayout& settings,
                                 const std::optional<ui::Animation>& animation) {
    // A spin that repeats for ever starts even before the layer is on screen:
    // it is meant to run from the view's first appearance.
    const bool repeating = animation && animation->repeatsForever;
    const std::optional<ui::Animation> a =
        (r.fresh || !gtk_widget_get_mapped(layer)) && !repeating ? std::nullopt : animation;
    const double current = hw::layerLayout(layer).rotationDegrees;
    const bool starts = a && current != settings.rotationDegrees;
    auto motion = starts || r.moved ? motionOf(layer, starts) : nullptr;
    if (!motion) return;
    r.moved = true;
    if (!motion->rotation) motion->rotation.emplace(current);
    motion->rotation->moveTo(settings.rotationDegrees, a);
    settings.rotationDegrees = motion->rotation->value();
    play(layer, motion);
}

}  // namespace twk::platform::desktop::host
