/*
 * Turns a configured number into a font weight by testing rising upper bounds.
 */
#include "Utils/FontWeight.h"

namespace twk::app {

platform::FontWeight fontWeight(std::int64_t weight) {
    using platform::FontWeight;
    if (weight < 0 || weight > 999) return FontWeight::regular;
    // The first bound that fits wins: 400 is regular, 401 medium.
    if (weight <= 100) return FontWeight::ultraLight;
    if (weight <= 200) return FontWeight::thin;
    if (weight <= 300) return FontWeight::light;
    if (weight <= 400) return FontWeight::regular;
    if (weight <= 500) return FontWeight::medium;
    if (weight <= 600) return FontWeight::semibold;
    return FontWeight::bold;
}

}  // namespace twk::app
