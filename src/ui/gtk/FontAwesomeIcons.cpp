/*
 * Turns an icon's class text into a square RGBA picture: the name table gives a style and a code,
 * the style's font gives the glyph, and cairo draws it centred in one colour. Each style's cairo
 * font face is opened on first use and kept until the provider goes, while the pictures are drawn
 * anew on each call. Any step that fails gives no image rather than an error.
 */
#include "ui/gtk/FontAwesomeIcons.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace twk::platform::desktop {

// A program at /usr/bin/x looks in /usr/share/tarnwick/icons. The error code overloads keep a
// failed lookup from throwing, so it falls through to the source folder.
std::filesystem::path defaultIconFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto installed = self.parent_path().parent_path() / "share" / "tarnwick" / "icons";
        if (std::filesystem::is_regular_file(installed / "names.json", error)) return installed;
    }
    return TWK_ICON_SOURCE_FOLDER;
}

namespace {

const char* fontFile(IconStyle style) {
    switch (style) {
        case IconStyle::regular: return "fa-regular-400.woff2";
        case IconStyle::brands: return "fa-brands-400.woff2";
        default: return "fa-solid-900.woff2";
    }
}

// One FreeType library for the process: a face made from it lives as long as
// the cairo font face that holds it, which cairo's caches may keep past its
// provider.
FT_Library freeType() {
    // Made once, on the first call; a failed start is kept as null, and each later call then gets
    // null too.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

// Cairo tells user data apart by the key's address, so its content doesn't matter.
const cairo_user_data_key_t kFaceKey{};

}  // namespace

// The table is read through folder_, as the parameter has been moved from by then; this needs
// folder_ declared before names_.
FontAwesomeIcons::FontAwesomeIcons(double scale, std::filesystem::path folder)
    : scale_(scale), folder_(std::move(folder)), names_(IconNameTable::read(folder_ / "names.json")) {}

FontAwesomeIcons::~FontAwesomeIcons() {
    // Drops only this provider's reference; the FreeType face is closed by the user data callback
    // when cairo lets go of the last one.
    for (auto* face : fonts_)
        if (face) cairo_font_face_destroy(face);
}

std::optional<bool> FontAwesomeIcons::knowsIconIdentifier(const std::string& identifier) const {
    // With an empty table no name can be judged, so the answer is "unknown" rather than false.
    if (names_.size() == 0) return std::nullopt;
    return names_.resolve(identifier).has_value();
}

cairo_font_face_t* FontAwesomeIcons::font(IconStyle style) {
    const int i = static_cast<int>(style);
    if (tried_[i]) return fonts_[i];
    // Set before the attempt, so a font that fails to open stays null and its file isn't tried
    // again.
    tried_[i] = true;
    FT_Library library = freeType();
    FT_Face face = nullptr;
    if (!library || FT_New_Face(library, (folder_ / fontFile(style)).c_str(), 0, &face) != 0) return nullptr;
    cairo_font_face_t* made = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_set_user_data(made, &kFaceKey, face, [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); }) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(made);
        // The callback was not attached, so the FreeType face must be closed by hand, after the
        // cairo face that uses it.
        FT_Done_Face(face);
        return nullptr;
    }
    fonts_[i] = made;
    return made;
}

std::optional<Image> FontAwesomeIcons::imageForIconIdentifier(const std::string& identifier, double size,
                                                              const Color& color) {
    const auto glyph = glyphFor(identifier);
    // Written as a negation so that NaN is turned away as well as zero and negative sizes.
    if (!glyph || !(size > 0)) return std::nullopt;
    cairo_font_face_t* face = font(glyph->style);
    if (!face) return std::nullopt;
    auto* ftFace = static_cast<FT_Face>(cairo_font_face_get_user_data(face, &kFaceKey));
    const unsigned long index = ftFace ? FT_Get_Char_Index(ftFace, glyph->code) : 0;
    // FreeType gives index 0 for a code the font lacks.
    if (index == 0) return std::nullopt;
    // Shown at 25 points or so: a larger drawing only costs memory.
    const int px = static_cast<int>(std::clamp(std::lround(size * scale_), 1L, 1024L));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, face);
    // The glyph's em square takes most of the box; a glyph wider than high
    // (its advance past the em) is made smaller so that it fits across.
    double fontSize = px * 0.85;
    cairo_set_font_size(cr, fontSize);
    cairo_glyph_t one{index, 0, 0};
    cairo_text_extents_t ink;
    cairo_glyph_extents(cr, &one, 1, &ink);
    // At 50 px the font size is 42.5; an advance of 53.125 scales it by 0.8 to 34, which brings
    // the advance back to about 42.5. The extents are then measured again, as the centring below
    // uses them.
    if (ink.x_advance > fontSize && ink.x_advance > 0) {
        fontSize *= fontSize / ink.x_advance;
        cairo_set_font_size(cr, fontSize);
        cairo_glyph_extents(cr, &one, 1, &ink);
    }
    // Centres the ink, not the advance: with px 50, ink width 30 and bearing 2, x is 8 and the ink
    // runs from 10 to 40.
    one.x = (px - ink.width) / 2.0 - ink.x_bearing;
    one.y = (px - ink.height) / 2.0 - ink.y_bearing;
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_show_glyphs(cr, &one, 1);
    // Cairo must finish its pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);

    auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(px) * px * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < px; ++y) {
        for (int x = 0; x < px; ++x) {
            std::uint32_t argb;
            // Cairo stores each pixel as one native-endian 32-bit value, so the shifts below hold
            // on either byte order. Source rows step by the stride, which may exceed px * 4; the
            // output is packed without gaps.
            std::memcpy(&argb, data + y * stride + x * 4, 4);
            const std::uint8_t a = argb >> 24;
            // Cairo's colours are multiplied by alpha, and the image gets them plain. With alpha
            // 128, a stored 64 becomes (64 * 255 + 64) / 128 = 128; adding half of alpha rounds to
            // nearest, and alpha 0 avoids the division.
            auto unpremultiply = [a](std::uint32_t v) {
                return static_cast<std::uint8_t>(a == 0 ? 0 : std::min<std::uint32_t>(255, (v * 255 + a / 2) / a));
            };
            auto* out = pixels->data() + (static_cast<std::size_t>(y) * px + x) * 4;
            out[0] = unpremultiply((argb >> 16) & 0xFF);
            out[1] = unpremultiply((argb >> 8) & 0xFF);
            out[2] = unpremultiply(argb & 0xFF);
            out[3] = a;
        }
    }
    // Released only after the copy, since data points into the surface's own memory.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    Image image;
    image.source = "icon:" + identifier;
    // The asked size stays as it is even where the pixel count was rounded or clamped.
    image.width = size;
    image.height = size;
    image.pixelWidth = px;
    image.pixelHeight = px;
    image.rgba = std::move(pixels);
    return image;
}

}  // namespace twk::platform::desktop
