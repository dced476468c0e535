// Where the GTK host looks for images and how large it draws symbols,
// without a display.
#include <gtest/gtest.h>

#include "ui/gtk/GtkHost.h"
#include "ui/gtk/HostImages.h"
#include "ui/gtk/HostWidgets.h"

namespace twk::platform::desktop::host {
namespace {

TEST(HostImages, ANamedImageIsLookedForSharpestFirstThenByFormat) {
    const auto candidates = namedImageCandidates("logo");
    const std::vector<std::pair<std::string, double>> expected = {
        {"logo@3x.png", 3},  {"logo@2x.png", 2}, {"logo@3x.jpg", 3}, {"logo@2x.jpg", 2}, {"logo@3x.jpeg", 3},
        {"logo@2x.jpeg", 2}, {"logo.png", 1},    {"logo.jpg", 1},    {"logo.jpeg", 1},   {"logo.svg", 1},
        {"logo.webp", 1},    {"logo.gif", 1},    {"logo", 1},
    };
    EXPECT_EQ(candidates, expected);
}

// The host builds every named image's path from these candidates, so a name
// that could leave the resources folder has none.
TEST(HostImages, ANameThatCouldLeaveTheResourcesFolderHasNoCandidates) {
    // A slash is refused even when the path leads downwards, as in icons/logo. The explicit length
    // 3 keeps the NUL inside the last string; built from the literal alone it would end after "a"
    // and be an ordinary name.
    for (const std::string& name :
         std::vector<std::string>{"../secret", "..", ".", "/etc/passwd", "icons/logo", "", std::string("a\0b", 3)})
        EXPECT_TRUE(namedImageCandidates(name).empty()) << name;
    EXPECT_FALSE(namedImageCandidates("logo..v2").empty()) << "dots inside a name are fine";
}

TEST(HostImages, AFittedImageTakesTheLargestBoxOfItsRatioInsideItsRoom) {
    struct Case {
        const char* what;
        Size room;
        double ratio;
        Size box;
    };
    // The ratio is width over height: 65 wide at ratio 2 is 65 / 2 = 32.5 high. A room without
    // width or a ratio of zero must give an empty box, not a division by zero.
    const Case cases[] = {
        {"wide in a square: bands above and below", {65, 65}, 2, {65, 32.5}},
        {"tall in a square: bands beside", {65, 65}, 0.5, {32.5, 65}},
        {"square in a wide room", {120, 60}, 1, {60, 60}},
        {"the room's own ratio: all of it", {200, 100}, 2, {200, 100}},
        {"no room", {0, 50}, 1, {0, 0}},
        {"no ratio", {50, 50}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        const Size box = hostwidgets::fittedSize(c.room, c.ratio);
        EXPECT_DOUBLE_EQ(box.width, c.box.width) << c.what;
        EXPECT_DOUBLE_EQ(box.height, c.box.height) << c.what;
    }
}

TEST(HostImages, AResizableSymbolTakesTheSmallerSideOfItsFrame) {
    struct Case {
        const char* what;
        bool resizable;
        std::optional<ui::Frame> frame;
        int size;
    };
    // A size of -1 leaves the symbol at its font's size. Only width and height count, so a maximum
    // width alone gives -1, and the smaller of 30 and 24.6 is rounded to 25.
    const Case cases[] = {
        {"not resizable: the font's size", false, ui::Frame{.width = 30, .height = 30}, -1},
        {"no frame", true, std::nullopt, -1},
        {"a frame without a size", true, ui::Frame{.maxWidth = 40}, -1},
        {"the smaller side", true, ui::Frame{.width = 30, .height = 24.6}, 25},
        {"only a width", true, ui::Frame{.width = 18}, 18},
        {"only a height", true, ui::Frame{.height = 22}, 22},
    };
    for (const Case& c : cases)
        EXPECT_EQ(symbolPixelSize(c.resizable, c.frame ? &*c.frame : nullptr), c.size) << c.what;
}

TEST(HostImages, SymbolsAreIconsOfTheTheme) {
    // Variants of a symbol may share an icon, as both xmark names do. An unknown or empty name
    // still gets an icon to draw, image-missing.
    const std::pair<const char*, const char*> cases[] = {
        {"xmark", "window-close-symbolic"},
        {"xmark.circle.fill", "window-close-symbolic"},
        {"chevron.left", "go-previous-symbolic"},
        {"arrow.down.circle", "folder-download-symbolic"},
        {"wifi.slash", "network-wireless-offline-symbolic"},
        {"lock", "system-lock-screen-symbolic"},
        {"no.such.symbol", "image-missing"},
        {"", "image-missing"},
    };
    for (const auto& [symbol, icon] : cases) EXPECT_EQ(iconNameForSymbol(symbol), icon) << symbol;
}

}  // namespace
}  // namespace twk::platform::desktop::host
