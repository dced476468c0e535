#pragma once

#include <optional>
#include <string>

#include "platform/Image.h"
#include "platform/values/Color.h"

namespace twk::core {

// The icon framework: an icon-font class text (such as "fas fa-times") drawn
// at a size in points and a colour, by the installed icon port.
class TarnwickIcons {
public:
    // The image, or none for an unknown identifier or when no icon port is installed
    // (its stand-in draws none).
    static std::optional<platform::Image> imageForIconIdentifier(const std::string& identifier, double size,
                                                                 const platform::Color& color);
};

}  // namespace twk::core
