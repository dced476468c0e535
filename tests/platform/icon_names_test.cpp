#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/IconNames.h"

using twk::platform::IconGlyph;
using twk::platform::IconNameTable;
using twk::platform::IconStyle;

namespace {

const IconNameTable& shippedTable() {
    static const IconNameTable table = IconNameTable::read(TWK_SOURCE_DIR "/data/icons/names.json");
    return table;
}

}  // namespace

// Class texts as site owners write them, in every form the icon set takes:
// the current names of each style, the older names the set still takes, the
// version-4 names through the set's shims, and names it has not.
TEST(IconNames, ClassTextsOfEveryFormResolveToTheSetsGlyph) {
    const auto& table = shippedTable();
    ASSERT_GT(table.size(), 1500u) << "data/icons/names.json is read";
    struct Case {
        const char* text;
        std::optional<IconGlyph> glyph;
    };
    const auto solid = [](char32_t code, const char* name) {
        return std::optional<IconGlyph>(IconGlyph{IconStyle::solid, code, name});
    };
    const auto regular = [](char32_t code, const char* name) {
        return std::optional<IconGlyph>(IconGlyph{IconStyle::regular, code, name});
    };
    const auto brands = [](char32_t code, const char* name) {
        return std::optional<IconGlyph>(IconGlyph{IconStyle::brands, code, name});
    };
    const std::vector<Case> cases = {
        // Current names, solid.
        {"fas fa-clock", solid(0xf017, "clock")},
        {"fas fa-house", solid(0xf015, "house")},
        {"fa-solid fa-cart-shopping", solid(0xf07a, "cart-shopping")},
        {"fas fa-times", solid(0xf00d, "xmark")},
        {"fas fa-chevron-left", solid(0xf053, "chevron-left")},
        {"fas fa-arrow-left", solid(0xf060, "arrow-left")},
        // Regular.
        {"fa-regular fa-bell", regular(0xf0f3, "bell")},
        {"far fa-clock", regular(0xf017, "clock")},
        // Brands.
        {"fab fa-github", brands(0xf09b, "github")},
        {"fa-brands fa-x-twitter", brands(0xe61b, "x-twitter")},
        // Older names of version 5, which the set still takes.
        {"fas fa-home", solid(0xf015, "house")},
        {"fas fa-shopping-cart", solid(0xf07a, "cart-shopping")},
        {"fas fa-cog", solid(0xf013, "gear")},
        // Version-4 names with the bare class: the shims' names and styles.
        {"fa fa-home", solid(0xf015, "house")},
        {"fa fa-bell-o", regular(0xf0f3, "bell")},
        {"fa fa-star-o", regular(0xf005, "star")},
        {"fa fa-github", brands(0xf09b, "github")},
        {"fa fa-calendar", solid(0xf073, "calendar-days")},
        // An outline name means the outline whatever prefix came with it.
        {"fas fa-star-o", regular(0xf005, "star")},
        {"fas fa-heart-o", regular(0xf004, "heart")},
        {"fa-solid fa-bell-o", regular(0xf0f3, "bell")},
        {"fas fa-clock-o", regular(0xf017, "clock")},
        {"fab fa-thumbs-o-up", regular(0xf164, "thumbs-up")},
        // ... but a shim that names no style, or an icon that is solid only,
        // keeps the solid glyph.
        {"fas fa-hourglass-o", solid(0xf254, "hourglass")},
        {"fas fa-bar-chart-o", solid(0xe0e3, "chart-column")},
        // ... while the newer forms keep the current name.
        {"fas fa-calendar", solid(0xf133, "calendar")},
        // A style the icon lacks: the style that draws it.
        {"fas fa-github", brands(0xf09b, "github")},
        {"far fa-cart-shopping", solid(0xf07a, "cart-shopping")},
        // Modifiers beside the name, in any order, and extra white space.
        {"fa-lg fas fa-fw  fa-house\t", solid(0xf015, "house")},
        {"fa-house", solid(0xf015, "house")},
        // No known name.
        {"fas fa-no-such-icon", std::nullopt},
        {"fas", std::nullopt},
        {"fa-solid fa-regular", std::nullopt},
        {"house", std::nullopt},
        {"", std::nullopt},
        {"fas fa-", std::nullopt},
        {"fas fa-house/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(table.resolve(c.text), c.glyph);
    }
    // A text past any class list's length is not looked through.
    EXPECT_FALSE(table.resolve(std::string(2000, ' ') + "fas fa-house"));
}

// The table file is the repository's, but a damaged or foreign one gives an
// empty table or skips the entries of the wrong shape, never a wrong glyph.
TEST(IconNames, ADamagedTableSkipsWhatItCannotRead) {
    struct Case {
        const char* json;
        std::size_t icons;
        const char* resolves;  // null: nothing
    };
    const std::vector<Case> cases = {
        {"", 0, nullptr},
        {"[1, 2]", 0, nullptr},
        {R"({"icons": {"house": ["f015"]}})", 0, nullptr},
        {R"({"icons": {"house": ["zz", "s"], "bell": ["f0f3", "q"], "big": ["110000", "s"]}})", 0, nullptr},
        {R"({"icons": {"house": ["f015", "s"], "x": 3}, "aliases": {"home": "house", "gone": "nothing"},
             "shims": {"a": 1, "b": ["far"]}})",
         1, "fa fa-home"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto table = IconNameTable::parse(c.json);
        EXPECT_EQ(table.size(), c.icons);
        if (c.resolves) {
            EXPECT_TRUE(table.resolve(c.resolves));
        }
        EXPECT_FALSE(table.resolve("fas fa-gone"));
    }
    EXPECT_EQ(IconNameTable::read("/nonexistent/names.json").size(), 0u);
}
