#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/Icons.h"

namespace twk::platform::desktop {

// Draws icon-font class texts ("fas fa-times", "fa fa-home") with the icon font
// installed on the system. The class-to-glyph table is read from the font's own
// style sheet, so every name that font knows works; an unknown name gives no image.
class FontAwesomeIcons final : public IconProvider {
public:
    explicit FontAwesomeIcons(double scale = 2.0,
                              std::filesystem::path styleSheet = "/usr/share/fonts-font-awesome/css/font-awesome.css");
    std::optional<Image> imageForIconIdentifier(const std::string& identifier, double size,
                                                const Color& color) override;
    // The glyph for a class text, if the table has one of its "fa-" names.
    std::optional<char32_t> glyphFor(const std::string& identifier) const;
    std::size_t knownNames() const { return glyphs_.size(); }

private:
    double scale_;
    std::map<std::string, char32_t> glyphs_;
};

// Parses ".fa-a:before, .fa-b:before { content: "\f00d"; }" rules.
std::map<std::string, char32_t> parseIconStyleSheet(const std::string& css);

}  // namespace twk::platform::desktop
