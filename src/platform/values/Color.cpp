/*
 * Reduces each colour to one luminance and compares two of them, so components are clamped in one
 * place.
 */
#include "platform/values/Color.h"

#include <algorithm>
#include <cmath>

namespace twk::platform {

double relativeLuminance(const Color& color) {
    auto linear = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

double contrastRatio(const Color& a, const Color& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // White on black gives 1.05 / 0.05 = 21; the added 0.05 keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace twk::platform
