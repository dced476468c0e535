// What the GTK host draws through CSS, without a display.
#include <gtest/gtest.h>

#include "ui/gtk/HostStyle.h"

namespace twk::platform::desktop::host {
namespace {

TEST(HostStyle, ColoursFontsAndShapesAsStyleText) {
    struct Case {
        const char* what;
        Style style;
        std::string css;
    };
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

    const std::pair<FontWeight, int> weights[] = {
        {FontWeight::thin, 200},     {FontWeight::light, 300}, {FontWeight::regular, 400}, {FontWeight::medium, 500},
        {FontWeight::semibold, 600}, {FontWeight::bold, 700},  {FontWeight::heavy, 800},
    };
    for (const auto& [weight, css] : weights) EXPECT_EQ(cssFontWeight(weight), css);
}

TEST(HostStyle, AClipRadiusFollowsTheShape) {
    const std::pair<ui::Shape, std::string> cases[] = {
        {{ui::ShapeKind::rectangle, 12}, "0"}, {{ui::ShapeKind::roundedRectangle, 12.5}, "12.5px"},
        {{ui::ShapeKind::capsule}, "9999px"},  {{ui::ShapeKind::circle}, "50%"},
        {{ui::ShapeKind::ellipse}, "50%"},
    };
    for (const auto& [shape, radius] : cases)
        EXPECT_EQ(clipRadius(shape), radius) << "shape kind " << static_cast<int>(shape.kind);
}

TEST(HostStyle, ATintClassNamesItsColourAndTheStyleSheetGivesItBack) {
    const Color orange{1, 0.5, 0, 0.8};
    EXPECT_EQ(tintClass(orange), "twk-tint-ff8000cc");
    EXPECT_EQ(tintClass(Color{2, -1, 0, 1}), "twk-tint-ff0000ff") << "clamped";
    const std::string sheet = tintStyleSheet({tintClass(orange), tintClass(Color{0, 0, 1, 1})});
    EXPECT_EQ(sheet,
              "progressbar.twk-tint-0000ffff > trough > progress { background-color:rgba(0,0,255,1.000); "
              "border-color:rgba(0,0,255,1.000); }\n"
              "progressbar.twk-tint-ff8000cc > trough > progress { background-color:rgba(255,128,0,0.800); "
              "border-color:rgba(255,128,0,0.800); }\n");
}

}  // namespace
}  // namespace twk::platform::desktop::host
