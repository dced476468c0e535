#include "ui/gtk/FontAwesomeIcons.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace twk::platform::desktop {

std::map<std::string, char32_t> parseIconStyleSheet(const std::string& css) {
    std::map<std::string, char32_t> table;
    std::size_t pos = 0;
    while (true) {
        const std::size_t open = css.find('{', pos);
        if (open == std::string::npos) break;
        const std::size_t close = css.find('}', open);
        if (close == std::string::npos) break;
        const std::string selectors = css.substr(pos, open - pos);
        const std::string body = css.substr(open + 1, close - open - 1);
        pos = close + 1;
        const std::size_t content = body.find("content:");
        if (content == std::string::npos) continue;
        const std::size_t slash = body.find("\"\\", content);
        if (slash == std::string::npos) continue;
        char32_t code = 0;
        try {
            code = static_cast<char32_t>(std::stoul(body.substr(slash + 2, 6), nullptr, 16));
        } catch (...) {
            continue;
        }
        std::size_t s = 0;
        while ((s = selectors.find(".fa-", s)) != std::string::npos) {
            const std::size_t end = selectors.find(":before", s);
            if (end == std::string::npos) break;
            table[selectors.substr(s + 1, end - s - 1)] = code;
            s = end;
        }
    }
    return table;
}

FontAwesomeIcons::FontAwesomeIcons(double scale, std::filesystem::path styleSheet) : scale_(scale) {
    std::ifstream in(styleSheet);
    std::stringstream text;
    text << in.rdbuf();
    glyphs_ = parseIconStyleSheet(text.str());
}

std::optional<char32_t> FontAwesomeIcons::glyphFor(const std::string& identifier) const {
    std::istringstream words(identifier);
    std::string word;
    while (words >> word) {
        if (auto it = glyphs_.find(word); it != glyphs_.end()) return it->second;
    }
    return std::nullopt;
}

namespace {
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}
}  // namespace

std::optional<Image> FontAwesomeIcons::imageForIconIdentifier(const std::string& identifier, double size,
                                                              const Color& color) {
    const auto glyph = glyphFor(identifier);
    if (!glyph || !(size > 0)) return std::nullopt;
    const int px = std::max(1, static_cast<int>(std::lround(size * scale_)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("FontAwesome");
    pango_font_description_set_absolute_size(font, px * 0.85 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    const std::string text = utf8(*glyph);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_move_to(cr, (px - ink.width) / 2.0 - ink.x, (px - ink.height) / 2.0 - ink.y);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);

    auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(px) * px * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < px; ++y) {
        for (int x = 0; x < px; ++x) {
            std::uint32_t argb;
            std::memcpy(&argb, data + y * stride + x * 4, 4);
            const std::uint8_t a = argb >> 24;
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
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    Image image;
    image.source = "icon:" + identifier;
    image.width = size;
    image.height = size;
    image.pixelWidth = px;
    image.pixelHeight = px;
    image.rgba = std::move(pixels);
    return image;
}

}  // namespace twk::platform::desktop
