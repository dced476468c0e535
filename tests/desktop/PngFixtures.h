#pragma once

// PNG files made by hand for image tests: black, one bit a pixel, so that rows
// of zeros compress to almost nothing and a file of a few kilobytes can
// announce millions of pixels, as a hostile server's would.

#include <cairo.h>
#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace twk::desktop_test {

inline std::uint32_t pngCrc(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline std::string bigEndian32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian32(pngCrc(type + data));
}

inline std::string zlibCompressed(const std::string& raw) {
    GZlibCompressor* z = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
    std::string out;
    std::vector<char> buffer(256 * 1024);
    std::size_t at = 0;
    for (;;) {
        gsize read = 0, written = 0;
        const GConverterResult r =
            g_converter_convert(G_CONVERTER(z), raw.data() + at, raw.size() - at, buffer.data(), buffer.size(),
                                G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
        at += read;
        out.append(buffer.data(), written);
        if (r == G_CONVERTER_FINISHED || r == G_CONVERTER_ERROR) break;
    }
    g_object_unref(z);
    return out;
}

// A black PNG of `width` x `height`. With `pixels` false its data stops after
// the first rows: the header alone announces the size.
inline std::string blackPng(std::uint32_t width, std::uint32_t height, bool pixels = true) {
    const std::string header = bigEndian32(width) + bigEndian32(height) + std::string("\x01\x00\x00\x00\x00", 5);
    const std::size_t row = 1 + (width + 7) / 8;  // a filter byte, then the bits
    const std::string raw(row * (pixels ? height : 2), '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlibCompressed(raw)) +
           (pixels ? pngChunk("IEND", "") : "");
}

// A PNG of one opaque colour, drawn by cairo.
inline std::string solidPng(int width, int height, double red, double green, double blue) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        +[](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

}  // namespace twk::desktop_test
