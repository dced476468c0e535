#pragma once

namespace twk::platform {

// The toolkit's font weights, lightest first.
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// The toolkit's font designs.
enum class FontDesign { standard, serif, rounded, monospaced };

}  // namespace twk::platform
