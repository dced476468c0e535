#pragma once

#include "ui/Ui.h"

namespace twk::app {

// A thin separator: 0.4 points high, as wide as offered, the toolkit's grey at
// opacity 0.5.
struct CustomDivider : ui::View {
    CustomDivider() = default;
    ui::Node body(ui::Context& context) const override;
};

}  // namespace twk::app
