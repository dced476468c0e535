#include <gtest/gtest.h>

#include <cmath>

#include "Utils/Colors.h"

using twk::platform::Color;
using namespace twk::app;

namespace {

// A colour of 8-bit channels as the readers make them (n / 255.0).
Color rgba(int r, int g, int b, int a = 255) { return {r / 255.0, g / 255.0, b / 255.0, a / 255.0}; }

struct TextCase {
    const char* text;
    Color expected;
};

TEST(Colors, SixDigitReadingOfColourTexts) {
    const Color orange = rgba(255, 136, 0);
    const TextCase cases[] = {
        {"", rgba(0, 0, 0)},
        {"   ", rgba(0, 0, 0)},
        {"#", rgba(0, 0, 0)},
        {"red", rgba(0, 0, 0)},     // no digit at the reading position
        {"abc", rgba(0, 10, 188)},  // a number, not a short form
        {"#FFF", rgba(0, 15, 255)},
        {"#FF8800", orange},
        {" #ff8800\n", orange},
        {"FF8800", orange},
        {"0xFF8800", orange},
        {"#0XFF8800", orange},
        {"#FF8800zz", orange},  // the rest after the digits is ignored
        {"# FF8800", orange},   // blanks after "#" are skipped
        {"#\t\nFF8800", orange},
        {"\xC2\xA0#FF8800\xE3\x80\x80", orange},  // no-break space and ideographic space are white space
        {"#\xC2\xA0"
         "FF8800",
         orange},
        {"\xE2\x80\xA8#FF8800\xC2\x85", orange},  // line separator and next-line are line breaks
        {"#80FF8800", orange},                    // bits 24 to 31 dropped
        {"#123456789", rgba(255, 255, 255)},      // above 32 bits: 0xFFFFFFFF
        {"FFFFFFFFFFFFFFFFFFFFFFFF", rgba(255, 255, 255)},
        {"##FF8800", rgba(0, 0, 0)},  // only one "#" is skipped
        {"#0x", rgba(0, 0, 0)},
        {"x12", rgba(0, 0, 0)},
        {"FF 88 00", rgba(0, 0, 255)},  // reading stops at the blank
        {"#\xCC\x81"
         "FF8800",
         rgba(0, 0, 0)},                              // "#" with a combining mark is not a leading "#"
        {"\xEF\xBC\xA6\xEF\xBC\xA6", rgba(0, 0, 0)},  // full-width letters are not hexadecimal digits
        {"\xFF#FF8800", rgba(0, 0, 0)},               // invalid UTF-8 is not white space
    };
    for (const auto& c : cases) EXPECT_EQ(colorFromHexString(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(colorFromHexString("#FF8800", 0.25), (Color{1.0, 136 / 255.0, 0.0, 0.25}));
}

TEST(Colors, EightDigitReadingTakesAlphaLast) {
    const TextCase cases[] = {
        {"#FF880080", rgba(255, 136, 0, 128)},
        {"FF880080", rgba(255, 136, 0, 128)},
        {"#", rgba(0, 0, 0, 0)},            // no digit: fully transparent black
        {"#FF8800", rgba(0, 255, 136, 0)},  // right-aligned number 0x00FF8800
        {"#FFFFFFFFF", rgba(255, 255, 255, 255)},
    };
    for (const auto& c : cases) EXPECT_EQ(colorFromHex8(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Colors, TabBarReaderChoosesTheReadingByLeadingHashAndLength) {
    const TextCase cases[] = {
        {"#FF880080", rgba(255, 136, 0, 128)},
        {"#FF8800", rgba(255, 136, 0)},        // 7 characters: six-digit reading
        {"FF880080", rgba(136, 0, 128)},       // no "#": six-digit reading of the low 24 bits
        {"#FFFFFF ", rgba(0, 255, 255, 255)},  // 8 characters as passed: eight-digit reading of 0xFFFFFF
        {" #FFFFFF", rgba(255, 255, 255)},     // does not begin with "#"
        {"#FFFFFFF", rgba(15, 255, 255, 255)},
        {"#zzzzzzz", rgba(0, 0, 0, 0)},
        {"#FFFFF\r\n", rgba(15, 255, 255)},      // CR LF is one character: 7 in all
        {"#FFFFF\xC3\xA9", rgba(15, 255, 255)},  // "é" is one character: 7 in all
        {"#\xCC\x81"
         "FFFFFFF",
         rgba(0, 0, 0)},  // first character is not "#": six-digit reading
    };
    for (const auto& c : cases) EXPECT_EQ(colorToUIColor(c.text), c.expected) << '"' << c.text << '"';
}

void expectNear(const Color& actual, const Color& expected) {
    EXPECT_NEAR(actual.red, expected.red, 1e-12);
    EXPECT_NEAR(actual.green, expected.green, 1e-12);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-12);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-12);
}

TEST(Colors, LighterAndDarkerMoveBrightnessByAbsolutePoints) {
    struct Case {
        const char* name;
        Color actual;
        Color expected;
    };
    const Color grey{0.5, 0.5, 0.5, 1};
    const Case cases[] = {
        {"grey lighter by default", lighter(grey), {0.8, 0.8, 0.8, 1}},
        {"grey darker by default", darker(grey), {0.2, 0.2, 0.2, 1}},
        {"brightness 0.9 lighter 30 stops at 1", lighter({0.9, 0.45, 0, 1}, 30), {1.0, 0.5, 0, 1}},
        {"brightness 0.2 darker 30 stops at 0", darker({0.2, 0.1, 0.05, 1}, 30), {0, 0, 0, 1}},
        {"black lighter is grey", lighter({0, 0, 0, 1}, 30), {0.3, 0.3, 0.3, 1}},
        {"black lighter 20 (secondary bar)", lighter(colorFromHexString("#000000"), 20), {0.2, 0.2, 0.2, 1}},
        {"black darker stays black", darker({0, 0, 0, 1}), {0, 0, 0, 1}},
        {"alpha kept", darker({1, 0, 0, 0.4}, 50), {0.5, 0, 0, 0.4}},
        {"white darker 4", darker({1, 1, 1, 1}, 4), {0.96, 0.96, 0.96, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(c.actual, c.expected);
    }
    // The sign of the argument never changes the direction.
    expectNear(lighter(grey, -20), lighter(grey, 20));
    expectNear(darker(grey, -20), darker(grey, 20));
}

TEST(Colors, AdjustKeepsHueAndSaturation) {
    // With hue and saturation fixed, every channel scales with the brightness.
    for (const char* text : {"#336699", "#FF8800", "#10E0A0", "#800080", "#C0FFEE", "#FF0001"}) {
        SCOPED_TRACE(text);
        const Color c = colorFromHexString(text);
        const double v = std::max({c.red, c.green, c.blue});
        for (double p : {-10.0, 5.0}) {
            const double nv = v + std::abs(p) / 100.0 * (p < 0 ? -1 : 1);
            if (nv > 1.0 || nv < 0.0) continue;
            const Color actual = p < 0 ? darker(c, p) : lighter(c, p);
            const double k = nv / v;
            expectNear(actual, {c.red * k, c.green * k, c.blue * k, 1});
        }
    }
}

}  // namespace
