#pragma once

namespace twk::platform {

// An RGBA colour with components from 0.0 to 1.0. The toolkit-free colour value
// every layer passes around; adapters convert it where they draw.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const Color&, const Color&) = default;
};

// How light an opaque colour looks: its sRGB components made linear and
// weighted by the eye's sensitivity, 0 (black) to 1 (white). Alpha is not
// read; components outside 0 to 1 count as their nearest bound.
double relativeLuminance(const Color& color);

// How well one opaque colour reads on another: (lighter luminance + 0.05) /
// (darker luminance + 0.05), from 1 (the same) to 21 (black and white), the
// same whichever comes first. Text reads at 4.5 and above.
double contrastRatio(const Color& a, const Color& b);

}  // namespace twk::platform
