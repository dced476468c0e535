/*
 * Draws a spinner as two centred layers, a still disc and a partial ring. The ring's angle lives
 * in view state: its appearance sets a new angle, and the animation tied to that value turns the
 * change into motion.
 */
#include "CommonUIComponents/CircularProgressBar.h"

#include "Utils/Colors.h"

namespace twk::app {

// One pass takes 0.9 s. From 0 to 360 degrees the end looks like the start, so each repeat joins
// without a jump.
ui::Animation circularProgressSpin() { return ui::Animation::linear(0.9).repeatForever(false); }

ui::Node CircularProgressBar::body(ui::Context& cx) const {
    // `args.rotation` only seeds the state; the ring draws from the state.
    auto rotation = cx.state("rotation", args.rotation);
    ui::Node disc = ui::Circle().fill(colorFromHexString(args.bgColor, 1.0)).frame({.width = 50, .height = 50});
    if (args.enableShadow) disc = std::move(disc).shadow({.color = {0, 0, 0, 0.3}, .radius = 10, .x = 0, .y = 0});
    const ui::Stroke stroke{.color = colorFromHexString(args.indicatorColor, 1.0),
                            .lineWidth = 3,
                            .lineCap = ui::LineCap::round,
                            .lineJoin = ui::LineJoin::miter,
                            .miterLimit = 10};
    ui::Node ring = ui::Circle()
                        .trim(0, 0.75)
                        .stroke(stroke)
                        .rotation(rotation.get())
                        .animation(circularProgressSpin(), rotation.get())
                        .frame({.width = 25, .height = 25})
                        .accessibilityId(kSpinnerRingId)
                        .onAppear([rotation] { rotation.set(360); });
    return ui::ZStack({.alignment = ui::Alignment::center}, std::move(disc).accessibilityId(kSpinnerDiscId),
                      std::move(ring));
}

}  // namespace twk::app
