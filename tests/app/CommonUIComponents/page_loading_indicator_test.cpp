/*
 * Checks a page loading indicator that turns a NavigationLoader record into a looping animation, a
 * progress bar, a spinner or nothing, according to its type. The size and radius functions are
 * tested on bare records first; then the indicator is built into a headless host, and its nodes
 * are found by id, kind or view type and compared with expected values. Where a test needs a
 * change, a small wrapper holds state and alters it on a tap, and nodes are looked up again
 * because the tree may have been rebuilt.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "CommonUIComponents/CircularProgressBar.h"
#include "CommonUIComponents/PageLoadingIndicator.h"
#include "Utils/Colors.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/TestViews.h"
#include "ui/headless/HeadlessHost.h"

using namespace twk;
using core::NavigationLoader;
using core::NavigationLoaderAnimationShape;
using core::NavigationLoaderAnimationSize;
using core::NavigationLoaderType;

namespace {

using ui::testing::Fn;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const ui::Color white{1, 1, 1, 1};
const ui::Color black{0, 0, 0, 1};
const ui::Color loaderBlue = app::colorFromHexString("#0029FF");

// Makes a vector animation record with the given fields set. Colours and the shadow flag stay as a
// new record has them; tests that need them change the record afterwards.
NavigationLoader loader(std::optional<NavigationLoaderAnimationSize> size,
                        std::optional<NavigationLoaderAnimationShape> shape = std::nullopt,
                        std::optional<double> width = std::nullopt, std::optional<double> height = std::nullopt) {
    NavigationLoader d;
    d.type = NavigationLoaderType::VectorAnimation;
    d.animationSize = size;
    d.animationShape = shape;
    d.width = width;
    d.height = height;
    return d;
}

// Named sizes have set sides. A fixed size takes the record's sides for the background and 100
// less on each side for the animation, never below 0: 300 x 200 gives 200 x 100, and 100 x 60
// gives 0 x 0. The radius is half the background width when circular and a tenth of it otherwise,
// so a width of 300 gives 150 or 30.
TEST(AnimationLoaderSizes, EachSizeGivesItsAnimationAndBackgroundAndNoSideIsEverOutOfRange) {
    using S = NavigationLoaderAnimationSize;
    struct Case {
        const char* what;
        NavigationLoader data;
        ui::Size animation, background;
        double radius;
    };
    // Sides that are not finite count as 0, while a finite one such as 1e300 is held at
    // kLargestLoaderSide; infinity is therefore not treated as merely very large.
    const Case cases[] = {
        {"absent: medium", loader(std::nullopt), {170, 170}, {200, 200}, 20},
        {"medium, circular", loader(S::MEDIUM, NavigationLoaderAnimationShape::CIRCULAR), {170, 170}, {200, 200}, 100},
        {"large, circular", loader(S::LARGE, NavigationLoaderAnimationShape::CIRCULAR), {300, 300}, {350, 350}, 175},
        {"small", loader(S::SMALL), {90, 90}, {100, 100}, 10},
        {"full: the whole area", loader(S::FULL), {310, 310}, {390, 700}, 39},
        {"fixed 300 x 200", loader(S::FIXED_SIZE, std::nullopt, 300, 200), {200, 100}, {300, 200}, 30},
        {"fixed 300 x 200, circular",
         loader(S::FIXED_SIZE, NavigationLoaderAnimationShape::CIRCULAR, 300, 200),
         {200, 100},
         {300, 200},
         150},
        {"fixed without sizes", loader(S::FIXED_SIZE), {0, 0}, {0, 0}, 0},
        {"a size the app does not name: nothing shows", loader(S::unlisted), {0, 0}, {0, 0}, 0},
        {"a shape the app does not name: not circular",
         loader(S::SMALL, NavigationLoaderAnimationShape::unlisted),
         {90, 90},
         {100, 100},
         10},
        {"fixed 100 x 60: no negative animation", loader(S::FIXED_SIZE, std::nullopt, 100, 60), {0, 0}, {100, 60}, 10},
        {"fixed, negative", loader(S::FIXED_SIZE, std::nullopt, -300, -1), {0, 0}, {0, 0}, 0},
        {"fixed, not a number", loader(S::FIXED_SIZE, std::nullopt, nan, nan), {0, 0}, {0, 0}, 0},
        {"fixed, infinite", loader(S::FIXED_SIZE, std::nullopt, inf, -inf), {0, 0}, {0, 0}, 0},
        {"fixed, far beyond any screen",
         loader(S::FIXED_SIZE, std::nullopt, 1e300, 250),
         {app::kLargestLoaderSide - 100, 150},
         {app::kLargestLoaderSide, 250},
         app::kLargestLoaderSide / 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::loaderWidthHeight(c.data), c.animation) << c.what;
        // The area of 390 x 700 matters to the full size, whose background fills it. Its radius in
        // the table is 390 / 10 = 39, though the view does not clip a full background.
        const ui::Size bg = app::loaderBGWidthHeight(c.data, 390, 700);
        EXPECT_EQ(bg, c.background) << c.what;
        EXPECT_EQ(app::loaderCornerRadius(c.data, bg.width), c.radius) << c.what;
    }
    // A full-area background never takes a size the area does not have.
    EXPECT_EQ(app::loaderBGWidthHeight(loader(S::FULL), nan, -5), (ui::Size{0, 0}));
}

class PageLoadingIndicatorTest : public ::testing::Test {
protected:
    platform::headless::HeadlessPlatform p;
};

// The background colour comes from animationBgColor and is white when that is absent. bgColor does
// not touch it, so the small loader with a red bgColor still expects white.
TEST_F(PageLoadingIndicatorTest, TheAnimationSitsOnItsBackgroundAsTheRecordSays) {
    using S = NavigationLoaderAnimationSize;
    struct Case {
        const char* what;
        NavigationLoader data;
        std::optional<ui::Size> background;  // none: a plain fill of the whole area
        double radius;
        bool shadow;
        ui::Size animation;
        ui::Color color;
    };
    // Takes the record by value and returns the altered copy, so a table row can set fields that
    // loader() has no parameter for.
    auto with = [](NavigationLoader d, auto&& change) {
        change(d);
        return d;
    };
    const Case cases[] = {
        {"nothing configured", loader(std::nullopt), ui::Size{200, 200}, 20, false, {170, 170}, white},
        {"large, circular, shadow",
         with(loader(S::LARGE, NavigationLoaderAnimationShape::CIRCULAR), [](auto& d) { d.enableShadow = true; }),
         ui::Size{350, 350},
         175,
         true,
         {300, 300},
         white},
        {"full ignores shape and shadow",
         with(loader(S::FULL, NavigationLoaderAnimationShape::CIRCULAR), [](auto& d) { d.enableShadow = true; }),
         std::nullopt,
         0,
         false,
         {310, 310},
         white},
        {"bgColor belongs to the other forms",
         with(loader(S::SMALL), [](auto& d) { d.bgColor = "#FF0000"; }),
         ui::Size{100, 100},
         10,
         false,
         {90, 90},
         white},
        {"animationBgColor",
         with(loader(S::SMALL), [](auto& d) { d.animationBgColor = "#00FF00"; }),
         ui::Size{100, 100},
         10,
         false,
         {90, 90},
         ui::Color{0, 1, 0, 1}},
        {"empty colour text: black",
         with(loader(S::SMALL), [](auto& d) { d.animationBgColor = ""; }),
         ui::Size{100, 100},
         10,
         false,
         {90, 90},
         black},
        {"fixed size", loader(S::FIXED_SIZE, std::nullopt, 300, 200), ui::Size{300, 200}, 30, false, {200, 100}, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::HeadlessHost host(
            p, app::PageLoadingIndicator({.data = c.data, .progress = {}, .screenHeight = 700, .screenWidth = 390}));
        const ui::Node& bg = host.find(ui::byId(app::kLoaderBackgroundId));
        EXPECT_EQ(bg.args<ui::ColorArgs>().color, c.color);
        // A full background fills the area it is offered, so it must carry no frame, clip or
        // shadow even when the record asks for a circular shape and a shadow.
        if (c.background) {
            ASSERT_NE(bg.modifier<ui::Frame>(), nullptr) << host.dump();
            EXPECT_EQ(bg.modifier<ui::Frame>()->width, c.background->width);
            EXPECT_EQ(bg.modifier<ui::Frame>()->height, c.background->height);
            const ui::Shape clip{ui::ShapeKind::roundedRectangle, c.radius, ui::CornerStyle::continuous};
            ASSERT_NE(bg.modifier<ui::ClipShape>(), nullptr);
            EXPECT_EQ(bg.modifier<ui::ClipShape>()->shape, clip);
            // The shadow modifier is present in both cases: switched off, it has radius 0 and
            // opacity 0 instead of being left out, unlike the one on the spinner's disc further
            // down.
            const ui::Shadow* shadow = bg.modifier<ui::Shadow>();
            ASSERT_NE(shadow, nullptr);
            EXPECT_EQ(shadow->radius, c.shadow ? 5 : 0);
            EXPECT_EQ(shadow->color, (ui::Color{0, 0, 0, c.shadow ? 0.3 : 0}));
            EXPECT_EQ(shadow->x, 0);
            EXPECT_EQ(shadow->y, 0);
        } else {
            EXPECT_EQ(bg.modifier<ui::Frame>(), nullptr);
            EXPECT_EQ(bg.modifier<ui::ClipShape>(), nullptr);
            EXPECT_EQ(bg.modifier<ui::Shadow>(), nullptr);
        }
        // The animation is sized apart from its background: 170 against 200 by default, and 310
        // for the full size whatever the area, as its size function takes no area.
        const ui::Node& animation = host.find(ui::byId(app::kLoaderAnimationId));
        const auto& a = animation.args<ui::VectorAnimationArgs>();
        EXPECT_EQ(a.name, app::kLoaderAnimationName);
        EXPECT_TRUE(a.loop);
        EXPECT_TRUE(a.playing);
        EXPECT_EQ(animation.modifier<ui::Frame>()->width, c.animation.width);
        EXPECT_EQ(animation.modifier<ui::Frame>()->height, c.animation.height);
    }
}

TEST_F(PageLoadingIndicatorTest, TheBarLiesAlongTheTopEdgeOverItsTrackAndFollowsTheProgress) {
    struct Case {
        const char* what;
        std::optional<std::string> bgColor, loaderColor;
        ui::Color track, tint;
    };
    // Here bgColor colours the track and loaderColor the bar, so with both set the track is red
    // and the bar green; when absent they fall back to white and loaderBlue.
    const Case cases[] = {
        {"no colours", std::nullopt, std::nullopt, white, loaderBlue},
        {"both colours", "#FF0000", "#00FF00", {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"empty bgColor: black, not white", "", std::nullopt, black, loaderBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavigationLoader data;
        data.type = NavigationLoaderType::ProgressBar;
        data.bgColor = c.bgColor;
        data.loaderColor = c.loaderColor;
        // The main screen owns the progress; the indicator only reads it.
        ui::HeadlessHost host(
            p, Fn<>([data](ui::Context& cx) {
                auto progress = cx.state("progress", 0.0);
                // The state outlives a rebuild, so each tap starts from the value the last one
                // set. The first moves the progress from 0 to 0.5 and the second from 0.5 to 0.5 +
                // 0.75 = 1.25, a value past the end that the bar has to hold at 1.
                return ui::Node(
                           app::PageLoadingIndicator(
                               {.data = data, .progress = progress.binding(), .screenHeight = 700, .screenWidth = 390}))
                    .onTap([progress] { progress.set(progress.get() < 0.5 ? 0.5 : progress.get() + 0.75); });
            }));
        // Track first, bar second: the bar is painted over the track. Each sits
        // at the top of its own full-height column, above a spacer.
        const ui::Node& layers = host.find(ui::byKind(ui::NodeKind::zstack));
        ASSERT_EQ(layers.children().size(), 2u) << host.dump();
        for (std::size_t i = 0; i < 2; ++i) {
            const ui::Node& column = layers.children()[i];
            ASSERT_EQ(column.kind(), ui::NodeKind::vstack);
            ASSERT_EQ(column.children().size(), 2u);
            EXPECT_EQ(column.children()[0].accessibilityId(), i == 0 ? app::kProgressTrackId : app::kProgressBarId);
            EXPECT_EQ(column.children()[1].kind(), ui::NodeKind::spacer);
        }
        const ui::Node& track = host.find(ui::byId(app::kProgressTrackId));
        EXPECT_EQ(track.args<ui::ColorArgs>().color, c.track);
        EXPECT_EQ(track.modifier<ui::Frame>()->height, 4);
        EXPECT_EQ(track.modifier<ui::Frame>()->width, std::nullopt) << "as wide as offered";
        // Looks the bar up on each call, so the checks after a tap read the current tree and not a
        // node from before it.
        const auto bar = [&]() -> const ui::ProgressArgs& {
            return host.find(ui::byId(app::kProgressBarId)).args<ui::ProgressArgs>();
        };
        EXPECT_EQ(bar().style, ui::ProgressArgs::Style::linear);
        EXPECT_EQ(bar().tint, c.tint);
        EXPECT_EQ(bar().value, 0.0);
        EXPECT_EQ(host.find(ui::byId(app::kProgressBarId)).modifier<ui::Frame>(), nullptr) << "no frame of its own";
        host.tap(ui::byId(app::kProgressTrackId));
        EXPECT_EQ(bar().value, 0.5);
        host.tap(ui::byId(app::kProgressTrackId));
        EXPECT_EQ(bar().value, 1.0) << "a progress past the end shows a full bar";
    }
    // shownProgress keeps the value within 0 to 1. Not a number needs its own answer because
    // ordered comparisons with it are false, so plain limits could let it through.
    EXPECT_EQ(app::shownProgress(nan), 0);
    EXPECT_EQ(app::shownProgress(-0.2), 0);
    EXPECT_EQ(app::shownProgress(0.25), 0.25);
}

// Colours reach the spinner as the record's strings, not as parsed colours, with "#0029FF",
// "#FFFFFF" and no shadow standing in for absent fields.
TEST_F(PageLoadingIndicatorTest, TheSpinnerGetsTheRecordsColoursAndShadowOrTheirDefaults) {
    struct Case {
        const char* what;
        std::optional<std::string> loaderColor, bgColor;
        std::optional<bool> enableShadow;
        app::CircularProgressBar::Args expected;
    };
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, {0, "#0029FF", "#FFFFFF", false}},
        {"all set", "#112233", "#445566", true, {0, "#112233", "#445566", true}},
        {"shadow off", "", "#000000", false, {0, "", "#000000", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavigationLoader data;
        data.type = NavigationLoaderType::CircularLoader;
        data.loaderColor = c.loaderColor;
        data.bgColor = c.bgColor;
        data.enableShadow = c.enableShadow;
        ui::HeadlessHost host(p, app::PageLoadingIndicator({.data = data, .screenHeight = 700, .screenWidth = 390}));
        // The local copy of the pointer keeps the view alive while args refers into it; the
        // reference cast throws if the view is of another type.
        const auto view = host.find(ui::byView<app::CircularProgressBar>()).args<ui::ViewArgs>().view;
        const auto& args = dynamic_cast<const app::CircularProgressBar&>(*view).args;
        EXPECT_EQ(args.rotation, c.expected.rotation);
        EXPECT_EQ(args.indicatorColor, c.expected.indicatorColor);
        EXPECT_EQ(args.bgColor, c.expected.bgColor);
        EXPECT_EQ(args.enableShadow, c.expected.enableShadow);
    }
}

TEST_F(PageLoadingIndicatorTest, TheAreaIsKeptFromTheFirstShowingAndNoTypeOrAnUnlistedOneShowsNothing) {
    NavigationLoader data = loader(NavigationLoaderAnimationSize::FULL);
    ui::HeadlessHost host(
        p, Fn<1>([data](ui::Context& cx) {
            // Starts at 390 and a tap sets it to 100, so the indicator is built again with a new
            // screenWidth argument in the same place of the tree.
            auto width = cx.state("width", 390.0);
            return ui::Node(app::PageLoadingIndicator({.data = data, .screenHeight = 700, .screenWidth = width.get()}))
                .onTap([width] { width.set(100); });
        }));
    // Returns a copy of the arguments, since the local view pointer is gone when the lambda ends.
    const auto loaderArgs = [&] {
        const auto view = host.find(ui::byView<app::AnimationLoaderView>()).args<ui::ViewArgs>().view;
        return dynamic_cast<const app::AnimationLoaderView&>(*view).args;
    };
    EXPECT_EQ(loaderArgs().screenWidth, 390);
    EXPECT_EQ(loaderArgs().screenHeight, 700);
    host.tap(ui::byId(app::kLoaderBackgroundId));
    // The rebuild passes 100, yet the area taken at the first showing remains; following the new
    // width would resize a full-area loader while it is on screen.
    EXPECT_EQ(loaderArgs().screenWidth, 390) << "a later width does not replace the first";

    // An absent type and one the app does not name are handled alike: an empty node framed at 0 x
    // 0, which takes no room in the layout.
    for (const auto type : {std::optional<NavigationLoaderType>{}, std::optional{NavigationLoaderType::unlisted}}) {
        NavigationLoader typed;
        typed.type = type;
        ui::HeadlessHost none(p, app::PageLoadingIndicator({.data = typed, .screenHeight = 700, .screenWidth = 390}));
        const ui::Node& empty = none.find(ui::byKind(ui::NodeKind::empty));
        EXPECT_EQ(empty.modifier<ui::Frame>()->width, 0);
        EXPECT_EQ(empty.modifier<ui::Frame>()->height, 0);
    }
}

TEST_F(PageLoadingIndicatorTest, TheSpinnerIsADiscUnderAThreeQuarterRingThatTurnsForEver) {
    ui::HeadlessHost host(p, Fn<2>([](ui::Context& cx) {
                              auto shadow = cx.state("shadow", false);
                              return ui::Node(app::CircularProgressBar({.enableShadow = shadow.get()})).onTap([shadow] {
                                  shadow.set(!shadow.get());
                              });
                          }));
    const auto disc = [&]() -> const ui::Node& { return host.find(ui::byId(app::kSpinnerDiscId)); };
    const auto ring = [&]() -> const ui::Node& { return host.find(ui::byId(app::kSpinnerRingId)); };
    EXPECT_EQ(disc().args<ui::ShapeArgs>().shape.kind, ui::ShapeKind::circle);
    EXPECT_EQ(disc().args<ui::ShapeArgs>().fill, white);
    EXPECT_EQ(disc().modifier<ui::Frame>()->width, 50);
    EXPECT_EQ(disc().modifier<ui::Frame>()->height, 50);
    EXPECT_EQ(disc().modifier<ui::Shadow>(), nullptr) << "no shadow at all, not one of radius 0";

    const auto& shape = ring().args<ui::ShapeArgs>();
    EXPECT_EQ(shape.shape.kind, ui::ShapeKind::circle);
    EXPECT_EQ(shape.trimFrom, 0);
    EXPECT_EQ(shape.trimTo, 0.75);
    EXPECT_EQ(shape.fill, std::nullopt);
    ASSERT_TRUE(shape.stroke);
    EXPECT_EQ(*shape.stroke, (ui::Stroke{loaderBlue, 3, ui::LineCap::round, ui::LineJoin::miter, 10}));
    EXPECT_EQ(ring().modifier<ui::Frame>()->width, 25);
    EXPECT_EQ(ring().modifier<ui::Frame>()->height, 25);
    EXPECT_EQ(ring().modifier<ui::Shadow>(), nullptr);

    // On its appearance the ring heads for 360 degrees with a linear 0.9 s turn
    // repeated for ever, from the start each time; the rotation comes before
    // the frame, so it turns about the ring's own centre.
    const auto spin = [&] {
        const ui::Node& r = ring();
        const ui::Rotation* rotation = r.modifier<ui::Rotation>();
        const ui::Animated* animated = r.modifier<ui::Animated>();
        // gtest's ASSERT macros return without a value, so they cannot be used in a lambda that
        // returns a pair. The check is an EXPECT followed by an early return of a default pair,
        // whose 0 degrees then fails the comparison with 360 too.
        EXPECT_TRUE(rotation && animated) << host.dump();
        if (!rotation || !animated) return std::pair<double, ui::Animation>{};
        return std::pair{rotation->degrees, animated->animation};
    };
    ui::Animation turn = ui::Animation::linear(0.9);
    turn.repeatsForever = true;
    // Without reversing, each turn starts again at 0, and as 360 degrees looks the same as 0 the
    // jump is not seen; reversing would swing the ring back and forth.
    turn.autoreverses = false;
    EXPECT_EQ(spin(), std::pair(360.0, turn));
    const auto& mods = ring().modifiers();
    // Gives the position of the first modifier of the probe's type, or the list's size when there
    // is none; the probe's value is not read.
    const auto at = [&](auto probe) {
        for (std::size_t i = 0; i < mods.size(); ++i)
            if (std::holds_alternative<decltype(probe)>(mods[i])) return i;
        return mods.size();
    };
    // The rotation must stand before the animation that drives it, and both before the frame.
    EXPECT_LT(at(ui::Rotation{}), at(ui::Animated{}));
    EXPECT_LT(at(ui::Animated{}), at(ui::Frame{}));

    // A shadow change repaints the disc; the spin goes on untouched.
    host.tap(ui::byId(app::kSpinnerRingId));
    ASSERT_NE(disc().modifier<ui::Shadow>(), nullptr);
    EXPECT_EQ(disc().modifier<ui::Shadow>()->color, (ui::Color{0, 0, 0, 0.3}));
    EXPECT_EQ(disc().modifier<ui::Shadow>()->radius, 10);
    EXPECT_EQ(disc().modifier<ui::Shadow>()->x, 0);
    EXPECT_EQ(disc().modifier<ui::Shadow>()->y, 0);
    EXPECT_EQ(ring().modifier<ui::Shadow>(), nullptr) << "the ring casts none";
    // Still 360 with an equal animation: a target of 0 or 720 here would mean that the rebuild had
    // moved or restarted the spin.
    EXPECT_EQ(spin(), std::pair(360.0, turn));
}

}  // namespace
