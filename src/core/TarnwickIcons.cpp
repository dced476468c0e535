/*
 * Forwards icon requests unchanged to the platform's icon port and keeps no cache, so each call
 * asks the port again.
 */
#include "core/TarnwickIcons.h"

#include "platform/Services.h"

namespace twk::core {

std::optional<platform::Image> TarnwickIcons::imageForIconIdentifier(const std::string& identifier, double size,
                                                                     const platform::Color& color) {
    return platform::services().icons->imageForIconIdentifier(identifier, size, color);
}

}  // namespace twk::core
