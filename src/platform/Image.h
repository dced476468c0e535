#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace twk::platform {

// A rendered or named image. `source` describes where it came from (an icon
// identifier, a resource name, a URL) so headless tests can read it; `rgba`
// holds pixels when an adapter really drew them (row-major, 4 bytes a pixel).
struct Image {
    std::string source;
    double width = 0;
    double height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> rgba;
};

}  // namespace twk::platform
