#pragma once

#include "platform/Geometry.h"

namespace twk::app {

// The edges on which full-screen views extend into the safe area: leading and
// trailing always, bottom always, and top unless full screen is off and the
// configuration keeps content below the top safe area (`showTopSafeArea`).
// Reads the configuration afresh at each call; no configuration gives all four.
platform::EdgeSet getIgnoredEdges();

// Whether the application's first window has a bottom safe-area inset above 0
// (a home-indicator area). False when the application has no window.
bool isBottomNotchSupported();

// Whether the application's first window has a top safe-area inset above 0.
// False when the application has no window.
bool isStatusBarSupported();

}  // namespace twk::app
