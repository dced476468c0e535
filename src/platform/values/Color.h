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

}  // namespace twk::platform
