#pragma once

// The offer card's test clip (a 64 x 48 VP8 WebM) with its track header
// rewritten to announce another frame size, as a hostile file would: the
// frames inside stay 64 x 48.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace twk::desktop_test {

inline std::string testClip() {
    std::ifstream in(std::filesystem::path(TWK_SOURCE_DIR) / "tests" / "fixtures" / "offer-clip.webm",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The clip announcing `width` x `height` (each below 65536); empty when the
// clip's track header is not the one expected.
inline std::string clipAnnouncing(std::uint16_t width, std::uint16_t height) {
    std::string clip = testClip();
    // PixelWidth 64, PixelHeight 48, FlagInterlaced 2, as the muxer wrote them.
    const std::string written("\xb0\x81\x40\xba\x81\x30\x9a\x81\x02", 9);
    const auto at = clip.find(written);
    if (at == std::string::npos) return "";
    // The same nine bytes: two-byte sizes, the second length in its two-byte
    // form, and the interlace flag (its default) left out.
    std::string announced("\xb0\x82", 2);
    announced += {static_cast<char>(width >> 8), static_cast<char>(width & 0xff)};
    announced += std::string("\xba\x40\x02", 3);
    announced += {static_cast<char>(height >> 8), static_cast<char>(height & 0xff)};
    clip.replace(at, written.size(), announced);
    return clip;
}

}  // namespace twk::desktop_test
