#pragma once

// How the GTK host applies a node's modifiers. A widget of the chain (the
// node's content, then layers around it) can take modifiers only in a fixed
// order of stages; a modifier that must come outside an earlier one starts a
// new layer, so the order of modifiers is kept. `planModifiers` maps the
// modifiers to the values of each widget (pure: callable without a display);
// the host then makes the layers and sets those values on them.

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Node.h"
#include "ui/gtk/HostStyle.h"
#include "ui/gtk/HostWidgets.h"

namespace twk::platform::desktop::host {

// The first modifier of type M among `mods`, or null.
template <class M>
const M* firstModifier(const std::vector<const ui::Modifier*>& mods) {
    for (const ui::Modifier* m : mods)
        if (const auto* p = std::get_if<M>(m)) return p;
    return nullptr;
}

// The box of a widget, innermost to outermost: which modifiers one widget of
// the chain can still take, in the order they must come.
enum Stage : int {
    content = 0,
    framed = 1,
    extended = 2,
    decorated = 3,
    clipped = 4,
    effects = 5,
    moved = 6,
    spaced = 7
};

// A background (below the main child) or an overlay (above it).
struct Decoration {
    const ui::Node* content = nullptr;
    ui::Alignment alignment = ui::Alignment::center;
    bool below = false;
};

// What one widget of the chain shows.
struct ModifierStep {
    bool layer = false;  // false: the node's content itself
    int stage = Stage::content;
    hostwidgets::LayerLayout settings{};
    std::vector<Decoration> decorations{};  // in the order of their modifiers
    // Where a framed main child sits in the frame.
    GtkAlign mainH = GTK_ALIGN_FILL, mainV = GTK_ALIGN_FILL;
    std::optional<bool> hexpand{}, vexpand{};
    bool framedH = false, framedV = false;
    double margin[4] = {0, 0, 0, 0};  // top, left, bottom, right
    double opacity = 1;
    Style style{};
    bool clip = false;
    bool hit = false;
    std::vector<std::size_t> sizeReports{};  // indices of OnSizeChange among the node's
    std::optional<ui::Animation> opacityAnimation{}, offsetAnimation{}, rotationAnimation{};
};

struct ModifierPlan {
    // The content's step first, then one per layer, innermost first.
    std::vector<ModifierStep> steps;
    // The accessibility id (the first one), for the outermost widget.
    std::string name;
    // How many OnSizeChange modifiers the node has.
    std::size_t sizeReports = 0;
    // The outermost step that is drawn or sized as part of the node (a
    // background, an overlay, a clip, a shadow, a frame of a given or bounded
    // size): a control takes the pointer over all of it, not only over its
    // label. 0 when only the content is.
    std::size_t drawnExtent = 0;
    // A control's focus ring (fitFocusRing): the step whose widget draws it,
    // the fill drawn within the control's drawn extent, the colour of an
    // outline drawn over it, and how far inside the widget's edge it lies.
    struct Ring {
        std::size_t step = 0;
        std::optional<Color> fill{}, outline{};
        double inset = 2;
    };
    std::optional<Ring> ring{};
};

struct ModifierInputs {
    // What a layer that ignores the safe area measures against.
    std::shared_ptr<const hostwidgets::SafeArea> safeArea{};
    // The node's own shape, when it is one: a shadow on it follows its outline.
    const ui::Shape* shape = nullptr;
    // The animation that a change of the modifier at this index takes.
    std::function<std::optional<ui::Animation>(std::size_t)> animationFor{};
};

ModifierPlan planModifiers(const std::vector<const ui::Modifier*>& mods, const ModifierInputs& inputs);

// Places a control's focus ring (`plan.ring`) on the widget that draws it: a
// button's own (then inside the outline drawn over it, rounded like its
// clip) or else the outermost; and notes the fill drawn within its drawn
// extent and the outline's colour, which its colour is chosen against
// (HostFocusRing.h).
void fitFocusRing(ModifierPlan& plan, bool button);

// What a change of a modifier animates with: the nearest `.animation`
// outside it whose value changed since the last rendering, else the
// transaction (withAnimation) of this rebuild. A view that has just entered
// shows its first look at once.
class ModifierAnimations {
public:
    // Compares the values of the `.animation` modifiers among `mods` with
    // `lastValues` (those of the last rendering), and keeps the new ones there.
    ModifierAnimations(const std::vector<const ui::Modifier*>& mods,
                       std::vector<std::shared_ptr<const ui::detail::Watched>>& lastValues, bool fresh,
                       std::optional<ui::Animation> transaction);
    std::optional<ui::Animation> forModifier(std::size_t index) const;

private:
    bool fresh_ = false;
    std::vector<std::pair<std::size_t, const ui::Animated*>> changed_;
    std::optional<ui::Animation> transaction_;
};

}  // namespace twk::platform::desktop::host
