#pragma once

#include <optional>
#include <string>

#include "platform/Image.h"
#include "platform/values/Color.h"

namespace twk::platform {

// Draws an icon-font class text (such as "fas fa-times") at a size in points
// and a colour. An unknown identifier gives no image.
class IconProvider {
public:
    virtual ~IconProvider() = default;
    virtual std::optional<Image> imageForIconIdentifier(const std::string& identifier, double size,
                                                        const Color& color) = 0;
    // Whether the identifier names an icon this provider draws; none when it
    // cannot tell (it has no table of names), so that no one is told of a
    // name that may be fine.
    virtual std::optional<bool> knowsIconIdentifier(const std::string&) const { return std::nullopt; }
};

}  // namespace twk::platform
