#pragma once

namespace twk::desktop_app {

// The web engine hands its pages the accessibility bus through the folder of
// that bus's socket, and aborts the whole app when the folder is gone. A
// session bus that came up with the display (where no session started one)
// keeps the accessibility bus it started in the runtime folder of the first
// program that asked for it: without XDG_RUNTIME_DIR, that program's cache
// folder. Once that folder is cleared the bus's address names a socket that
// is gone, and no program can reach that bus any more. In that case the app
// tells the engine (and its own toolkit) to use the bus folder of its own
// runtime folder instead, which it makes: pages start, and go without
// accessibility as they would anyway, with one line saying so.
// Without XDG_RUNTIME_DIR only: a session's runtime folder goes with its bus.
// Call once the display is open, before any web view.
void keepAccessibilityBusReachable();

}  // namespace twk::desktop_app
