/*
 * Draws a faint grey hairline whose width is left to its container.
 */
#include "CommonUIComponents/CustomDivider.h"

namespace twk::app {

ui::Node CustomDivider::body(ui::Context&) const {
    return ui::Rectangle().fill(ui::colors::gray).frame({.height = 0.4}).opacity(0.5);
}

}  // namespace twk::app
