// The page's offer-card description over arbitrary text: decoding is all or
// nothing and pure, so the same text always gives the same answer, and
// nothing may crash however long or deep the text is.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TarnwickScreens/OfferCard/OfferCardConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto first = twk::app::getOfferCardConfig(text);
    if (first != twk::app::getOfferCardConfig(text)) std::abort();
    if (size > twk::app::kMaxOfferCardTextBytes && first) std::abort();
    return 0;
}
