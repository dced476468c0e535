// What the GTK host draws through CSS, without a display.
#include <gtest/gtest.h>

#include <optional>

#include "ui/gtk/HostStyle.h"

namespace twk::platform::desktop::host {
namespace {

TEST(HostStyle, ColoursFontsAndShapesAsStyleText) {
    struct Case {
        const char* what;
        Style style;
        std::string css;
    };
    // Channels are clamped to 0 to 1, then scaled and rounded: 1.5 becomes 255, -0.2 becomes 0 and
    // 0.5 gives 127.5, written as 128. The icon size follows the font size, so a symbol grows with
    // its text. The extra text is put at the end of the rule as it stands and needs its own
    // semicolon.
    const Case cases[] = {
        {"nothing set: no rule", Style{}, ""},
        {"channels clamped, alpha to three places", Style{.color = Color{1.5, -0.2, 0.5, 0.25}},
         "* {color:rgba(255,0,128,0.250);}"},
        {"a font without a size: the body size", Style{.font = ui::Font{.weight = ui::FontWeight::ultraLight}},
         "* {font-size:17px;-gtk-icon-size:17px;font-weight:100;}"},
        {"serif", Style{.font = ui::Font{.size = 9.5, .weight = ui::FontWeight::black, .design = FontDesign::serif}},
         "* {font-size:9.5px;-gtk-icon-size:9.5px;font-weight:900;font-family:serif;}"},
        {"monospaced", Style{.font = ui::Font{.size = 11, .design = FontDesign::monospaced}},
         "* {font-size:11px;-gtk-icon-size:11px;font-weight:400;font-family:monospace;}"},
        {"the rounded design has no family of its own",
         Style{.font = ui::Font{.size = 11, .design = FontDesign::rounded}},
         "* {font-size:11px;-gtk-icon-size:11px;font-weight:400;}"},
        {"background, radius and extra in that order",
         Style{.radius = "10px 10px 0 0", .background = Color{1, 1, 1, 1}, .extra = "opacity:1;"},
         "* {background-color:rgba(255,255,255,1.000);border-radius:10px 10px 0 0;opacity:1;}"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.style.css(), c.css) << c.what;

    // The ends of the scale, ultraLight at 100 and black at 900, are covered by the cases above.
    const std::pair<FontWeight, int> weights[] = {
        {FontWeight::thin, 200},     {FontWeight::light, 300}, {FontWeight::regular, 400}, {FontWeight::medium, 500},
        {FontWeight::semibold, 600}, {FontWeight::bold, 700},  {FontWeight::heavy, 800},
    };
    for (const auto& [weight, css] : weights) EXPECT_EQ(cssFontWeight(weight), css);
}

TEST(HostStyle, AClipRadiusFollowsTheShape) {
    // A plain rectangle ignores the radius it carries, here 12. The capsule's 9999px is larger
    // than any box it meets, and CSS scales such radii down until the ends are round. 50% follows
    // each side, which gives a circle in a square and an ellipse elsewhere.
    const std::pair<ui::Shape, std::string> cases[] = {
        {{ui::ShapeKind::rectangle, 12}, "0"}, {{ui::ShapeKind::roundedRectangle, 12.5}, "12.5px"},
        {{ui::ShapeKind::capsule}, "9999px"},  {{ui::ShapeKind::circle}, "50%"},
        {{ui::ShapeKind::ellipse}, "50%"},
    };
    for (const auto& [shape, radius] : cases)
        EXPECT_EQ(clipRadius(shape), radius) << "shape kind " << static_cast<int>(shape.kind);
}

// The class name holds the colour as two hex digits a channel, alpha last: 0.5 becomes 128 or 80,
// and 0.8 becomes 204 or cc. The style sheet can therefore be built from the names alone.
TEST(HostStyle, ATintClassNamesItsColourAndTheStyleSheetGivesItBack) {
    const Color orange{1, 0.5, 0, 0.8};
    EXPECT_EQ(tintClass(orange), "twk-tint-ff8000cc");
    EXPECT_EQ(tintClass(Color{2, -1, 0, 1}), "twk-tint-ff0000ff") << "clamped";
    // Orange is passed first but comes second in the sheet, whose rules are ordered by class name.
    const std::string sheet = tintStyleSheet({tintClass(orange), tintClass(Color{0, 0, 1, 1})});
    EXPECT_EQ(sheet,
              "progressbar.twk-tint-0000ffff > trough > progress { background-color:rgba(0,0,255,1.000); "
              "border-color:rgba(0,0,255,1.000); }\n"
              "progressbar.twk-tint-ff8000cc > trough > progress { background-color:rgba(255,128,0,0.800); "
              "border-color:rgba(255,128,0,0.800); }\n");
}

// The focus ring stands out (3:1) against the control's fill, the outline
// drawn over it and what is behind it; where no colour can, or what is behind
// is not known, a band of the fill parts it from what is around.
TEST(HostStyle, TheFocusRingStandsOutAgainstEverythingItBordersOn) {
    // The ring is expected in one of three colours: this blue where it stands out, else dark or
    // white. The other colours are only fills and backgrounds.
    const Color blue{53 / 255.0, 132 / 255.0, 228 / 255.0, 1}, white{1, 1, 1, 1}, dark{0.1, 0.1, 0.1, 1};
    const Color pillBlue{6 / 255.0, 113 / 255.0, 210 / 255.0, 1}, darkGrey{0.35, 0.35, 0.35, 1},
        lightGrey{0.74, 0.74, 0.74, 1};
    struct Case {
        const char* what;
        std::optional<Color> fill, outline, behind;
        RingLook look;
    };
    // The second number of a look is how far inside the control's edge the ring lies: 2 as passed
    // in, or 4 where a band of the fill has to show outside it. In that case the ring needs to
    // stand out against the fill alone, as white does on dark grey. The half-clear black is first
    // blended with the white behind it, and dark stands out against the resulting grey, though it
    // would not against solid black.
    const Case cases[] = {
        {"nothing known: the host's blue", {}, {}, {}, {blue, 2}},
        {"a white page: blue", {}, {}, white, {blue, 2}},
        {"no fill on a bar of the ring's own blue: what stands out against the bar", {}, {}, blue, {dark, 2}},
        {"a blue pill on a white page: not white, which the page would swallow", pillBlue, {}, white, {dark, 2}},
        {"a pill on a page of its own colour", blue, {}, blue, {dark, 2}},
        {"a white pill on a white page", white, {}, white, {blue, 2}},
        {"an outline counts as what is around", blue, white, blue, {dark, 2}},
        {"a dark fill on a light page: no colour stands out against both", darkGrey, {}, lightGrey, {white, 4}},
        {"a fill on a web page: within a band of the fill", pillBlue, {}, {}, {white, 4}},
        {"a half-clear black fill on white is seen as grey", Color{0, 0, 0, 0.5}, {}, white, {dark, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(focusRingLook(c.fill, c.outline, c.behind, 2), c.look) << c.what;
    // The inset becomes a negative outline offset, since CSS counts a positive one outwards.
    EXPECT_EQ((RingLook{white, 4}).css(),
              "*:focus-visible {outline-color:rgba(255,255,255,1.000);outline-offset:-4px;}");
}

}  // namespace
}  // namespace twk::platform::desktop::host
