// How the GTK host maps a node's modifiers to the widgets of its chain (the
// content, then layers around it), without a display.
#include <gtest/gtest.h>

#include <sstream>

#include "ui/Ui.h"
#include "ui/gtk/HostModifiers.h"

namespace twk::platform::desktop::host {
namespace {

// The pointers lead into the node's own modifier list, innermost modifier first, so the node has
// to stay alive as long as they are used. A pointer's position in the list is the index that
// animationFor and forModifier receive.
std::vector<const ui::Modifier*> modifiersOf(const ui::Node& node) {
    std::vector<const ui::Modifier*> mods;
    for (const auto& m : node.modifiers()) mods.push_back(&m);
    return mods;
}

// Plans a node's chain as the tests need it. Without an animationFor the function stays empty, and
// the plan is made from the modifiers alone.
ModifierPlan plan(const ui::Node& node, std::function<std::optional<ui::Animation>(std::size_t)> animationFor = {}) {
    ModifierInputs inputs;
    // The shape arguments are read only after the kind is checked, since other nodes carry other
    // arguments. The planner needs the shape so that a shadow can follow its outline, such as the
    // 50% radius of a circle.
    if (node.kind() == ui::NodeKind::shape) inputs.shape = &node.args<ui::ShapeArgs>().shape;
    inputs.animationFor = std::move(animationFor);
    return planModifiers(modifiersOf(node), inputs);
}

// One line per widget of the chain: what it is and every value a modifier set on it.
std::string describe(const ModifierStep& s) {
    // The order of the words is fixed here and does not follow the order of the modifiers. Values
    // left at their defaults are not printed, so an expected string also states that nothing else
    // listed here was set. An optional flag prints when it holds false: hexpand=0 means expansion
    // was turned off, no hexpand means it was left alone.
    std::ostringstream out;
    out << (s.layer ? "layer" : "content");
    const auto& l = s.settings;
    if (l.width) out << " w=" << *l.width;
    if (l.height) out << " h=" << *l.height;
    if (l.maxWidth) out << " maxW=" << *l.maxWidth;
    if (s.hexpand) out << " hexpand=" << *s.hexpand;
    if (s.vexpand) out << " vexpand=" << *s.vexpand;
    if (l.extendEdges) out << " extend=" << l.extendEdges;
    for (const Decoration& d : s.decorations) out << (d.below ? " below" : " above");
    // All four sides are printed as soon as one is set. The first is the top and the second the
    // leading side.
    if (s.margin[0] || s.margin[1] || s.margin[2] || s.margin[3])
        out << " margin=" << s.margin[0] << "," << s.margin[1] << "," << s.margin[2] << "," << s.margin[3];
    if (l.offsetX || l.offsetY) out << " offset=" << l.offsetX << "," << l.offsetY;
    if (l.rotationDegrees) out << " rotation=" << l.rotationDegrees;
    if (s.opacity != 1) out << " opacity=" << s.opacity;
    if (s.clip) out << " clip";
    if (s.hit) out << " hit";
    if (!s.sizeReports.empty()) out << " sizeReports=" << s.sizeReports.size();
    if (const std::string css = s.style.css(); !css.empty()) out << " " << css;
    return out.str();
}

// The first string is the content and each later one a layer around those before it, so the list
// reads from the inside out.
std::vector<std::string> describe(const ModifierPlan& p) {
    std::vector<std::string> out;
    for (const auto& s : p.steps) out.push_back(describe(s));
    return out;
}

const Color red{1, 0, 0, 1};
const Color blue{0, 0, 1, 1};

// A modifier joins the outermost widget so far if that keeps the meaning of the order, and
// otherwise opens a new layer. A corner radius after a background shares its layer, because it
// must clip the background too; a background after a corner radius needs its own, or the clip
// would cut it.
TEST(HostModifiers, EachModifierGoesOnTheInnermostWidgetThatCanStillTakeItInOrder) {
    struct Case {
        const char* what;
        ui::Node node;
        std::vector<std::string> chain;
    };
    // Some values worked out: top paddings 4 and 6 make 10, and the leading padding without a
    // length is 16. Two opacities of 0.5 multiply to 0.25 on the content, and the third, outside
    // the frame, goes on the frame's layer. Colours and fonts do not combine: red and size 12, set
    // first, win over blue and 30.
    const Case cases[] = {
        {"padding is the content's margin", ui::Text("a").padding(10), {"content margin=10,10,10,10"}},
        {"paddings add up",
         ui::Text("a").padding(ui::Edge::top, 4).padding(ui::Edge::top, 6).padding(ui::Edge::leading),
         {"content margin=10,16,0,0"}},
        {"padding inside a frame",
         ui::Text("a").padding(5).frame({.width = 50}),
         {"content margin=5,5,5,5", "layer w=50 hexpand=0"}},
        {"padding outside a frame is the layer's margin",
         ui::Text("a").frame({.width = 50}).padding(5),
         {"content", "layer w=50 hexpand=0 margin=5,5,5,5"}},
        {"a second frame wraps the first",
         ui::Text("a").frame({.width = 50}).frame({.height = 20}),
         {"content", "layer w=50 hexpand=0", "layer h=20 vexpand=0"}},
        {"an infinite maximum expands",
         ui::Text("a").frame({.maxWidth = ui::infinity}),
         {"content", "layer maxW=inf hexpand=1"}},
        {"a finite maximum does not", ui::Text("a").frame({.maxWidth = 200}), {"content", "layer maxW=200 hexpand=0"}},
        {"a background then a corner radius share a layer",
         ui::Text("a").background(red).cornerRadius(8),
         {"content", "layer below clip * {border-radius:8px;}"}},
        {"a corner radius then a background do not",
         ui::Text("a").cornerRadius(8).background(red),
         {"content", "layer clip * {border-radius:8px;}", "layer below"}},
        {"backgrounds and overlays share a layer",
         ui::Text("a").background(red).overlay(ui::Text("b")).background(blue),
         {"content", "layer below above below"}},
        {"a frame outside a background is a new layer",
         ui::Text("a").background(red).frame({.height = 9}),
         {"content", "layer below", "layer h=9 vexpand=0"}},
        {"offsets add up on one layer", ui::Text("a").offset(3, 4).offset(1, 1), {"content", "layer offset=4,5"}},
        {"an offset outside a clip moves the clipped layer",
         ui::Text("a").cornerRadius(4).offset(1, 2),
         {"content", "layer clip * {border-radius:4px;}", "layer offset=1,2"}},
        {"an offset then a rotation share a layer",
         ui::Text("a").offset(1, 0).rotation(90),
         {"content", "layer offset=1,0 rotation=90"}},
        {"opacities multiply on the widget they reach",
         ui::Text("a").opacity(0.5).opacity(0.5).frame({.width = 1}).opacity(0.5),
         {"content opacity=0.25", "layer w=1 hexpand=0 opacity=0.5"}},
        {"the innermost colour and font win",
         ui::Text("a")
             .foregroundColor(red)
             .font({.size = 12, .weight = ui::FontWeight::bold})
             .foregroundColor(blue)
             .font({.size = 30}),
         {"content * {color:rgba(255,0,0,1.000);font-size:12px;-gtk-icon-size:12px;font-weight:700;}"}},
        {"a shadow on a shape follows its outline",
         ui::Circle().shadow({.color = {0, 0, 0, 0.5}, .radius = 3, .x = 1, .y = 2}),
         {"content", "layer * {border-radius:50%;box-shadow:1px 2px 3px rgba(0,0,0,0.500);}"}},
        {"a shadow on anything else is a box's",
         ui::Text("a").shadow({.radius = 3}),
         {"content", "layer * {box-shadow:0px 0px 3px rgba(0,0,0,0.330);}"}},
        {"an ignored safe area is a layer that reaches out",
         ui::Text("a").ignoresSafeArea({ui::Edge::top}),
         {"content", "layer extend=" + std::to_string(ui::EdgeSet{ui::Edge::top}.bits())}},
        {"a content shape takes touches", ui::Text("a").contentShape(ui::Shape{}), {"content hit"}},
        {"a size report measures a layer", ui::Text("a").onSizeChange([](Size) {}), {"content", "layer sizeReports=1"}},
        {"size reports measure the frame they follow",
         ui::Text("a").frame({.width = 5}).onSizeChange([](Size) {}).onSizeChange([](Size) {}),
         {"content", "layer w=5 hexpand=0 sizeReports=2"}},
        {"never an offset's layer",
         ui::Text("a").offset(1, 1).onSizeChange([](Size) {}),
         {"content", "layer offset=1,1", "layer sizeReports=1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(plan(c.node)), c.chain) << c.what;
}

// Padding between the two ids does not matter: the inner id stays and the outer one is dropped. A
// chain without an id has an empty name.
TEST(HostModifiers, TheFirstAccessibilityIdNamesTheChain) {
    const ui::Node node = ui::Text("a").accessibilityId("inner").padding(2).accessibilityId("outer");
    const ModifierPlan p = plan(node);
    EXPECT_EQ(p.name, "inner");
    EXPECT_EQ(plan(ui::Text("a")).name, "");
}

// For each change the search runs outwards from its modifier to the first .animation whose watched
// value differs from the last rendering. With inner 1 to 2 and outer still 1, the opacity at index
// 0 meets the changed one at 1 and takes 0.1 s; the offset at index 2 can only meet the one at 3,
// which did not change, so it takes the transaction.
TEST(HostModifiers, AChangeAnimatesWithTheNearestChangedAnimationOutsideItElseTheTransaction) {
    // Two linear animations of different lengths and a spring for the transaction let the checks
    // tell from the result which of the three was chosen.
    const auto fast = ui::Animation::linear(0.1), slow = ui::Animation::linear(2);
    const auto transaction = ui::Animation::spring();
    auto node = [](int inner, int outer, const ui::Animation& a, const ui::Animation& b) {
        // opacity (0), .animation(a, inner) (1), offset (2), .animation(b, outer) (3)
        return ui::Text("a").opacity(0.5).animation(a, inner).offset(1, 1).animation(b, outer);
    };
    struct Case {
        const char* what;
        int inner, outer;
        bool fresh;
        // An empty value means the transaction's animation for a view already shown, and no
        // animation at all for a fresh one.
        std::optional<double> opacity, offset;  // the duration each change takes
    };
    const Case cases[] = {
        {"nothing changed: the transaction", 1, 1, false, std::nullopt, std::nullopt},
        {"the inner value changed: the opacity inside it", 2, 1, false, 0.1, std::nullopt},
        {"the outer value changed: both", 1, 2, false, 2, 2},
        {"both changed: the nearest", 2, 2, false, 0.1, 2},
        {"a view that has just entered shows at once", 2, 2, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ui::Node before = node(1, 1, fast, slow), after = node(c.inner, c.outer, fast, slow);
        // The watched values pass from one rendering to the next through this vector: each
        // ModifierAnimations compares its node with them and leaves its own values there.
        std::vector<std::shared_ptr<const ui::detail::Watched>> values;
        // Built only to fill the vector with the values of the earlier rendering. It has to come
        // before the second one, which would otherwise find nothing to compare with.
        [[maybe_unused]] const ModifierAnimations earlier(modifiersOf(before), values, false, transaction);
        // One value for each .animation in the node.
        ASSERT_EQ(values.size(), 2u);
        const ModifierAnimations animations(modifiersOf(after), values, c.fresh, transaction);
        const ModifierPlan p = plan(after, [&](std::size_t i) { return animations.forModifier(i); });
        // The content carries the opacity and one layer the offset. The assertion stops the test
        // before the steps are indexed below.
        ASSERT_EQ(p.steps.size(), 2u) << c.what;
        auto durationOf = [&](const std::optional<ui::Animation>& a) -> std::optional<double> {
            // Any animation on a fresh view becomes -1, a duration no case expects, so it fails
            // the comparison.
            if (c.fresh) return a ? std::optional<double>(-1) : std::nullopt;
            EXPECT_TRUE(a) << c.what << ": without a changed animation, the transaction's";
            // The transaction is the only spring, so any curve but linear is reported as empty.
            return a && a->curve == ui::Animation::Curve::linear ? a->duration : std::nullopt;
        };
        EXPECT_EQ(durationOf(p.steps[0].opacityAnimation), c.opacity) << c.what;
        EXPECT_EQ(durationOf(p.steps[1].offsetAnimation), c.offset) << c.what;
    }

    // The first rendering has no earlier values: the transaction.
    std::vector<std::shared_ptr<const ui::detail::Watched>> none;
    // With no earlier values nothing counts as changed, although the node has two .animation
    // modifiers.
    const ModifierAnimations first(modifiersOf(node(1, 1, fast, slow)), none, false, transaction);
    EXPECT_EQ(first.forModifier(0)->curve, ui::Animation::Curve::spring);
    EXPECT_EQ(none.size(), 2u) << "the values are kept for the next rendering";

    // A rotation animates like an offset, on the layer that turns it, inside
    // the frame around it.
    const auto spin = ui::Animation::linear(0.9).repeatForever(false);
    // The angle is both the rotation and the watched value, so turning the ring is itself what
    // sets off the animation. The .animation stands outside the rotation, where the search from it
    // can reach it.
    auto ring = [&](double degrees) {
        return ui::Circle()
            .stroke(red, 3)
            .rotation(degrees)
            .animation(spin, degrees)
            .frame({.width = 25, .height = 25});
    };
    std::vector<std::shared_ptr<const ui::detail::Watched>> angles;
    // The animations point into the nodes' modifiers: the nodes outlive them.
    const ui::Node appearedRing = ring(0);
    const ui::Node turningRing = ring(360);
    // The first appearance, at 0 degrees, serves only to record the angle.
    [[maybe_unused]] const ModifierAnimations appeared(modifiersOf(appearedRing), angles, true, std::nullopt);
    // 360 differs from the recorded 0, so the rotation animates although both draw the same
    // picture. Without a transaction the animation can come only from spin.
    const ModifierAnimations turning(modifiersOf(turningRing), angles, false, std::nullopt);
    const ModifierPlan p = plan(turningRing, [&](std::size_t i) { return turning.forModifier(i); });
    EXPECT_EQ(describe(p),
              (std::vector<std::string>{"content", "layer rotation=360", "layer w=25 h=25 hexpand=0 vexpand=0"}));
    // The whole animation is compared, so its repetition has to survive as well as its duration.
    EXPECT_EQ(p.steps[1].rotationAnimation, spin);
}

}  // namespace
}  // namespace twk::platform::desktop::host
