/*
 * Turns configured colour texts into colours and shifts a colour's brightness. The readers share
 * colorNumber, which reduces a text to one 32-bit number, and differ only in which bits they take
 * as channels. Brightness changes go from RGB to HSB and back, with alpha carried around the
 * conversion. Nothing here reports an error: unreadable text ends as number 0.
 */
#include "Utils/Colors.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/values/Characters.h"

namespace twk::app {

namespace {

using platform::Color;

// The platform's white-space-and-line-break set: the separators (Zs, Zl, Zp),
// U+0009 to U+000D and U+0085.
bool isWhiteSpaceOrLineBreak(UChar32 c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    // The ICU macros give a negative value for malformed UTF-8; it counts as no space, so trimming
    // stops at a broken byte.
    if (c < 0) return false;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Length in bytes of the white space at the start of `s`.
std::size_t leadingSpace(std::string_view s) {
    int32_t i = 0;
    const auto n = static_cast<int32_t>(s.size());
    while (i < n) {
        int32_t next = i;
        UChar32 c;
        U8_NEXT(s.data(), next, n, c);
        if (!isWhiteSpaceOrLineBreak(c)) break;
        i = next;
    }
    return static_cast<std::size_t>(i);
}

std::string_view trim(std::string_view s) {
    // The front goes first, so a text of nothing but spaces is already empty when the backward
    // walk starts.
    s.remove_prefix(leadingSpace(s));
    // Walk backwards one code point at a time.
    auto end = static_cast<int32_t>(s.size());
    while (end > 0) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s.data(), 0, prev, c);
        if (!isWhiteSpaceOrLineBreak(c)) break;
        end = prev;
    }
    return s.substr(0, static_cast<std::size_t>(end));
}

// Whether the text's first character (grapheme cluster, as the platform's
// prefix test compares) is exactly "#".
bool beginsWithHash(std::string_view s) {
    if (s.empty() || s.front() != '#') return false;
    if (s.size() == 1) return true;
    // A "#" followed by a combining mark forms one character with it and does not count as "#".
    // Only the first character matters, so 64 bytes are enough and a long text is not split up
    // whole.
    return platform::characters(s.substr(0, std::min<std::size_t>(s.size(), 64))).front() == "#";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint32_t colorNumber(std::string_view text) {
    std::string_view s = trim(text);
    if (beginsWithHash(s)) s.remove_prefix(1);
    // This second skip lets "# FF8000" read like "#FF8000".
    s.remove_prefix(leadingSpace(s));
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    std::uint64_t value = 0;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0) break;
        // Clamping at every digit keeps the product far below 64-bit overflow however long the
        // text is. "#123456789" passes the limit at its ninth digit and stays 0xFFFFFFFF.
        value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(d), 0xFFFFFFFFull);
    }
    return static_cast<std::uint32_t>(value);
}

double channel(std::uint32_t number, int shift) { return static_cast<double>((number >> shift) & 0xFF) / 255.0; }

struct Hsb {
    double hue, saturation, brightness;
};

// Hue runs from 0 to 1 instead of in degrees. Orange (1, 0.5, 0) has delta 1 and saturation 1, and
// its hue is 0.5 / 6, about 0.083. Greys have no delta and keep hue 0 and saturation 0, and black
// skips the division by maxC.
Hsb toHsb(const Color& c) {
    const double maxC = std::max({c.red, c.green, c.blue});
    const double minC = std::min({c.red, c.green, c.blue});
    const double delta = maxC - minC;
    Hsb out{0, 0, maxC};
    if (maxC > 0) out.saturation = delta / maxC;
    if (delta > 0) {
        double h;
        if (maxC == c.red) h = (c.green - c.blue) / delta;
        else if (maxC == c.green) h = 2 + (c.blue - c.red) / delta;
        else h = 4 + (c.red - c.green) / delta;
        h /= 6;
        // Reds leaning to blue come out negative: (1, 0, 0.5) gives about -0.083, which wraps to
        // 0.917.
        if (h < 0) h += 1;
        out.hue = h;
    }
    return out;
}

Color fromHsb(const Hsb& hsb, double alpha) {
    const double v = hsb.brightness;
    const double s = hsb.saturation;
    if (s <= 0) return {v, v, v, alpha};
    double h = hsb.hue - std::floor(hsb.hue);  // hue 1.0 is hue 0.0
    h *= 6;
    // The sector tells which channel is largest and which smallest. For the orange above h is 0.5,
    // so sector 0 and f 0.5 give t = 0.5 and p = 0, which is (1, 0.5, 0) again.
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (sector) {
        case 0: return {v, t, p, alpha};
        case 1: return {q, v, p, alpha};
        case 2: return {p, v, t, alpha};
        case 3: return {p, q, v, alpha};
        case 4: return {t, p, v, alpha};
        default: return {v, p, q, alpha};
    }
}

// Moves the brightness by `percentage` points of a hundred. Every colour of
// this system is RGB, so it always has HSB components.
Color adjust(const Color& color, double percentage) {
    Hsb hsb = toHsb(color);
    // The shift is added, not multiplied: 0.5 raised by 30 becomes 0.8. Clamping loses
    // information, as a colour darkened to 0 is plain black and lightens to grey afterwards.
    hsb.brightness = std::max(std::min(hsb.brightness + percentage / 100.0, 1.0), 0.0);
    return fromHsb(hsb, color.alpha);
}

}  // namespace

Color colorFromHexString(std::string_view hexString, double alpha) {
    const auto n = colorNumber(hexString);
    return {channel(n, 16), channel(n, 8), channel(n, 0), alpha};
}

Color colorFromHex8(std::string_view hex8) {
    // A six-digit text is not padded here: "#FF8000" is 0x00FF8000, giving red 0, green 1 and
    // alpha 0, which is fully transparent.
    const auto n = colorNumber(hex8);
    return {channel(n, 24), channel(n, 16), channel(n, 8), channel(n, 0)};
}

Color colorToUIColor(std::string_view colorCode) {
    // The count includes the "#": "#FF8000" has 7 characters and takes the six-digit reading,
    // "#FF8000CC" has 9 and gets alpha 0.8. A space before the "#" also leads to the six-digit
    // reading, which drops the top byte.
    if (beginsWithHash(colorCode) && platform::characterCount(colorCode) >= 8) return colorFromHex8(colorCode);
    return colorFromHexString(colorCode, 1.0);
}

Color lighter(const Color& color, double percentage) { return adjust(color, std::abs(percentage)); }

Color darker(const Color& color, double percentage) { return adjust(color, -std::abs(percentage)); }

}  // namespace twk::app
