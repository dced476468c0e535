#include "core/TarnwickIcons.h"

#include "platform/Services.h"

namespace twk::core {

std::optional<platform::Image> TarnwickIcons::imageForIconIdentifier(const std::string& identifier, double size,
                                                                     const platform::Color& color) {
    const auto icons = platform::services().icons;
    if (!icons) return std::nullopt;
    return icons->imageForIconIdentifier(identifier, size, color);
}

}  // namespace twk::core
