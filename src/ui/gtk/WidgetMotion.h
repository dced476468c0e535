#pragma once

// The GTK host's animations on the frame clock: a widget's opacity and a
// layer's offset and rotation move to their new values with the node's animation, one
// tick per moving widget (the motion itself is HostAnimation's).

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "ui/Values.h"
#include "ui/gtk/HostWidgets.h"
#include "ui/gtk/WidgetRecords.h"

namespace twk::platform::desktop::host {

struct WidgetMotion;

class WidgetMotions {
public:
    // Seconds at a frame of the widget's frame clock; the clock's own time
    // when empty.
    using FrameTime = std::function<double(GdkFrameClock*)>;

    explicit WidgetMotions(FrameTime frameTime = {});

    // Frame-clock ticks installed now (one per widget that is moving or fading).
    std::size_t ticking() const { return *ticking_; }

    // Shows `target` as the widget's opacity: at once when the record is new,
    // the widget is off screen or there is no animation; moving there otherwise.
    void showOpacity(Record& r, GtkWidget* w, double target, const std::optional<ui::Animation>& animation);
    // The same for a layer's offset: `settings` (about to be set on the layer)
    // gets the offset to show now, from where the move is.
    void showOffset(Record& r, GtkWidget* layer, hostwidgets::LayerLayout& settings,
                    const std::optional<ui::Animation>& animation);
    // The same for a layer's rotation (degrees).
    void showRotation(Record& r, GtkWidget* layer, hostwidgets::LayerLayout& settings,
                      const std::optional<ui::Animation>& animation);

private:
    std::shared_ptr<WidgetMotion> motionOf(GtkWidget* w, bool create);
    void play(GtkWidget* w, const std::shared_ptr<WidgetMotion>& motion);

    std::shared_ptr<std::size_t> ticking_ = std::make_shared<std::size_t>(0);
    std::shared_ptr<const FrameTime> frameTime_;
};

}  // namespace twk::platform::desktop::host
