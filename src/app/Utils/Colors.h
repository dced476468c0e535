#pragma once

#include <string_view>

#include "platform/values/Color.h"

namespace twk::app {

// Colour texts. A configured colour is hexadecimal digits, with or without one
// leading "#", read as one unsigned 32-bit number, the colour number:
//   1. white space and line breaks at both ends are trimmed;
//   2. one "#" at the very start is skipped;
//   3. white space and line breaks at the reading position are skipped;
//   4. an optional "0x" or "0X" is skipped;
//   5. hexadecimal digits are read up to the first other character (the rest
//      is ignored); above 0xFFFFFFFF the number stays 0xFFFFFFFF; without a
//      digit it is 0.
// There are no short forms: "#FFF" is the number 0xFFF. Every text gives a colour.

// The six-digit reading: red, green and blue from bits 16-23, 8-15 and 0-7 of
// the colour number (higher bits dropped), with the given alpha.
platform::Color colorFromHexString(std::string_view hexString, double alpha = 1.0);

// The eight-digit reading: red, green, blue and alpha from bits 24-31, 16-23,
// 8-15 and 0-7 of the colour number.
platform::Color colorFromHex8(std::string_view hex8);

// The tab bar's reader: the eight-digit reading for a text that, as passed,
// begins with "#" and has at least 8 characters; the six-digit reading with
// alpha 1.0 for any other text.
platform::Color colorToUIColor(std::string_view colorCode);

// The same hue, saturation and alpha with the brightness (HSB) raised, or
// lowered, by |percentage| / 100 points, kept within 0 and 1. The sign of the
// argument does not matter: lighter always raises, darker always lowers.
platform::Color lighter(const platform::Color& color, double percentage = 30);
platform::Color darker(const platform::Color& color, double percentage = 30);

}  // namespace twk::app
