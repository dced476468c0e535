// How the GTK host sizes resizable images: fitted ones keep their ratio inside
// their frame, letterboxed, with what wraps them (a background) as large as
// the image; filled ones cover the frame and are cropped to it; others are
// stretched. Measured on a real display (under xvfb-run; skipped without one).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/GtkHostFixture.h"
#include "desktop/PngFixtures.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop::gtk_host_test {
namespace {

constexpr std::array<int, 4> kPictureBlue{0, 0, 255, 255};    // every picture's colour
constexpr std::array<int, 4> kBackgroundRed{255, 0, 0, 255};  // the background behind it

struct DrawnBox {
    double x, y, w, h;
};

struct FitCase {
    const char* name;
    const char* image;  // wide (2:1), tall (1:2) or square
    std::optional<ui::ContentMode> mode;
    ui::Frame frame;
    DrawnBox drawn;  // where the picture is, in the frame's coordinates
};

const std::vector<FitCase> kFitCases = {
    {"wide fitted in a square", "wide", ui::ContentMode::fit, {.width = 65, .height = 65}, {0, 16.25, 65, 32.5}},
    {"tall fitted in a square", "tall", ui::ContentMode::fit, {.width = 65, .height = 65}, {16.25, 0, 32.5, 65}},
    {"square fitted in a wide frame", "square", ui::ContentMode::fit, {.width = 120, .height = 60}, {30, 0, 60, 60}},
    {"wide fitted at the top of its frame",
     "wide",
     ui::ContentMode::fit,
     {.width = 100, .height = 90, .alignment = ui::Alignment::top},
     {0, 0, 100, 50}},
    {"wide fitted to a width alone", "wide", ui::ContentMode::fit, {.width = 100}, {0, 0, 100, 50}},
    {"wide filling a square", "wide", ui::ContentMode::fill, {.width = 65, .height = 65}, {0, 0, 65, 65}},
    {"wide stretched over a square", "wide", std::nullopt, {.width = 65, .height = 65}, {0, 0, 65, 65}},
};

TEST_F(DisplayGtkHost, ResizableImagesFitFillOrStretchInTheirFrames) {
    desktop_test::TempFolder dir;
    desktop_test::writeFile(dir.path() / "wide.png", desktop_test::solidPng(80, 40, 0, 0, 1));
    desktop_test::writeFile(dir.path() / "tall.png", desktop_test::solidPng(40, 80, 0, 0, 1));
    desktop_test::writeFile(dir.path() / "square.png", desktop_test::solidPng(50, 50, 0, 0, 1));
    std::vector<ui::Node> rows;
    for (const FitCase& c : kFitCases) {
        auto image = ui::NamedImage(c.image).resizable();
        if (c.mode) image = std::move(image).aspectRatio(*c.mode);
        // The background comes before the frame: it is as large as the image.
        rows.push_back(std::move(image).background(ui::colors::red).frame(c.frame).accessibilityId(c.name));
    }
    GtkHostOptions options;
    options.resources = dir.path();
    auto& host = show(ui::VStack({.spacing = 12}, ui::Group(std::move(rows))), {390, 844}, {}, options);

    const std::string png = (dir.path() / "fit.png").string();
    ASSERT_TRUE(saveWidgetPng(host.widget(), png));
    const Pixels px = readPng(png);
    ASSERT_EQ(px.width, 390);
    for (std::size_t i = 0; i < kFitCases.size(); ++i) {
        const FitCase& c = kFitCases[i];
        SCOPED_TRACE(c.name);
        const graphene_rect_t frame = bounds(byId(c.name));
        const graphene_rect_t picture = bounds(host.contentFor(identityOf(host, ui::NodeKind::image, i)));
        EXPECT_NEAR(picture.origin.x - frame.origin.x, c.drawn.x, 1);
        EXPECT_NEAR(picture.origin.y - frame.origin.y, c.drawn.y, 1);
        EXPECT_NEAR(picture.size.width, c.drawn.w, 1);
        EXPECT_NEAR(picture.size.height, c.drawn.h, 1);

        // The pixels: the picture's colour inside its box, no background
        // colour in the letterbox around it, nothing drawn outside the frame.
        const int fx = static_cast<int>(frame.origin.x), fy = static_cast<int>(frame.origin.y);
        EXPECT_EQ(px.at(fx + int(c.drawn.x + c.drawn.w / 2), fy + int(c.drawn.y + c.drawn.h / 2)), kPictureBlue);
        EXPECT_EQ(px.at(fx + int(c.drawn.x) + 2, fy + int(c.drawn.y) + 2), kPictureBlue) << "the box's corner";
        if (c.drawn.y >= 4) {
            EXPECT_NE(px.at(fx + int(frame.size.width / 2), fy + 2), kBackgroundRed) << "the band above";
            EXPECT_NE(px.at(fx + int(frame.size.width / 2), fy + 2), kPictureBlue) << "the band above";
        }
        if (c.drawn.x >= 4) {
            EXPECT_NE(px.at(fx + 2, fy + int(frame.size.height / 2)), kBackgroundRed) << "the band beside";
            EXPECT_NE(px.at(fx + 2, fy + int(frame.size.height / 2)), kPictureBlue) << "the band beside";
        }
        const int below = fy + static_cast<int>(frame.size.height) + 3;  // in the stack's spacing
        EXPECT_NE(px.at(fx + int(frame.size.width / 2), below), kPictureBlue) << "cropped to the frame";
        EXPECT_NE(px.at(fx - 3, fy + int(frame.size.height / 2)), kPictureBlue) << "cropped to the frame";
    }
}

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
