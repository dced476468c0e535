#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/IconNames.h"
#include "platform/Icons.h"

typedef struct _cairo_font_face cairo_font_face_t;

namespace twk::platform::desktop {

// The folder of the icon set's fonts and name table: the installed one beside
// the program (<prefix>/share/tarnwick/icons) when there is one, else the
// source tree's data/icons.
std::filesystem::path defaultIconFolder();

// Draws icon-font class texts ("fas fa-house", "fa-regular fa-bell",
// "fab fa-github", "fa fa-home") with the free icon set's fonts in `folder`
// (fa-solid-900, fa-regular-400, fa-brands-400 and names.json, see
// scripts/update-icon-font). An unknown name gives no image.
class FontAwesomeIcons final : public IconProvider {
public:
    explicit FontAwesomeIcons(double scale = 2.0, std::filesystem::path folder = defaultIconFolder());
    ~FontAwesomeIcons() override;
    FontAwesomeIcons(const FontAwesomeIcons&) = delete;
    FontAwesomeIcons& operator=(const FontAwesomeIcons&) = delete;

    std::optional<Image> imageForIconIdentifier(const std::string& identifier, double size,
                                                const Color& color) override;
    std::optional<bool> knowsIconIdentifier(const std::string& identifier) const override;
    // The font and glyph a class text resolves to.
    std::optional<IconGlyph> glyphFor(const std::string& identifier) const { return names_.resolve(identifier); }
    std::size_t knownNames() const { return names_.size(); }

private:
    // The style's font, opened on first use; none when its file is missing.
    cairo_font_face_t* font(IconStyle style);

    double scale_;
    std::filesystem::path folder_;
    IconNameTable names_;
    cairo_font_face_t* fonts_[3] = {nullptr, nullptr, nullptr};
    bool tried_[3] = {false, false, false};
};

}  // namespace twk::platform::desktop
