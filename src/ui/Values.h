#pragma once

#include <limits>
#include <optional>

#include "platform/Font.h"
#include "platform/Geometry.h"
#include "platform/values/Color.h"

namespace twk::ui {

using platform::Color;
using platform::Edge;
using platform::EdgeInsets;
using platform::EdgeSet;
using platform::FontDesign;
using platform::FontWeight;
using platform::Point;
using platform::Size;

inline constexpr double infinity = std::numeric_limits<double>::infinity();
inline constexpr EdgeSet horizontalEdges{Edge::leading, Edge::trailing};
inline constexpr EdgeSet verticalEdges{Edge::top, Edge::bottom};
inline constexpr EdgeSet allEdges = EdgeSet::all();

// The amount the headless host uses for "the toolkit's default padding" when it
// works out offered sizes. A padding modifier keeps "default" as its own value
// (an empty length) so that a desktop host can apply its toolkit's amount.
inline constexpr double headlessDefaultPadding = 16;

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };
enum class Alignment { center, leading, trailing, top, bottom, topLeading, topTrailing, bottomLeading, bottomTrailing };
enum class TextAlignment { leading, center, trailing };
enum class Axis { vertical, horizontal };

// The toolkit's named colours (not configured hex colours).
namespace colors {
inline constexpr Color clear{0, 0, 0, 0};
inline constexpr Color black{0, 0, 0, 1};
inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color gray{0.5, 0.5, 0.5, 1};
inline constexpr Color systemGray{142 / 255.0, 142 / 255.0, 147 / 255.0, 1};
inline constexpr Color red{1, 0, 0, 1};
inline constexpr Color green{0, 1, 0, 1};
inline constexpr Color blue{0, 0, 1, 1};
}  // namespace colors

// The colour with its alpha replaced (not multiplied).
constexpr Color withOpacity(Color c, double alpha) {
    c.alpha = alpha;
    return c;
}

// The system font; an empty size means the toolkit's body size.
struct Font {
    std::optional<double> size{};
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    friend bool operator==(const Font&, const Font&) = default;
};

// An animation as data: what a host animates with. Durations in seconds; an
// empty duration is the toolkit's default for that curve.
struct Animation {
    enum class Curve { easeInOut, easeIn, easeOut, linear, spring };
    Curve curve = Curve::easeInOut;
    std::optional<double> duration{};
    double response = 0.55;
    double dampingFraction = 0.825;
    double blendDuration = 0;
    bool interactive = false;
    // Plays again and again without end: from the start each time, or back
    // and forth when `autoreverses`. Timing curves only.
    bool repeatsForever = false;
    bool autoreverses = true;

    static Animation easeInOut(std::optional<double> duration = {}) { return {Curve::easeInOut, duration}; }
    static Animation linear(std::optional<double> duration = {}) { return {Curve::linear, duration}; }
    static Animation spring(double response = 0.55, double dampingFraction = 0.825, double blendDuration = 0) {
        return {Curve::spring, std::nullopt, response, dampingFraction, blendDuration, false};
    }
    static Animation interactiveSpring(double response = 0.15, double dampingFraction = 0.86,
                                       double blendDuration = 0.25) {
        return {Curve::spring, std::nullopt, response, dampingFraction, blendDuration, true};
    }
    Animation repeatForever(bool reverses = true) const {
        Animation a = *this;
        a.repeatsForever = true;
        a.autoreverses = reverses;
        return a;
    }
    friend bool operator==(const Animation&, const Animation&) = default;
};

enum class ShapeKind { rectangle, roundedRectangle, circle, capsule, ellipse };
enum class CornerStyle { circular, continuous };

struct Shape {
    ShapeKind kind = ShapeKind::rectangle;
    double cornerRadius = 0;
    CornerStyle style = CornerStyle::circular;
    friend bool operator==(const Shape&, const Shape&) = default;
};

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct Stroke {
    Color color{};
    double lineWidth = 1;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    double miterLimit = 10;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// The area offered to a view: its size and the safe-area insets that reach
// into it.
struct Geometry {
    Size size{};
    EdgeInsets safeAreaInsets{};
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

}  // namespace twk::ui
