#pragma once

#include <string>

namespace twk::desktop_app {

// The web engine hands its pages the accessibility bus through the folder of
// that bus's socket, and aborts the whole app when the folder is gone. A
// session bus that came up with the display (where no session started one)
// keeps the accessibility bus it started in the runtime folder of the first
// program that asked for it, which may be that program's cache folder, and
// outlives that folder. Once it is cleared the bus's address names a socket
// that is gone (its folder may be made again, empty: the app's own runtime
// folder was the bus's), and no program can reach that bus any more; an
// address with a relative path names a folder only where the working folder
// holds one. In those cases the app tells the engine to use the bus folder of
// its own runtime folder instead, which it makes, and its own toolkit not to
// try a bus: pages start, and go without accessibility as they would anyway,
// with one line saying so. Beside a session's own bus (the runtime folder's)
// the app asks nothing: that folder goes with the bus.
// Call once the display is open, before any web view.
void keepAccessibilityBusReachable();

// The address of the accessibility bus, as the toolkit finds it: the
// environment's, the display's, else the one the session bus gives; empty
// when there is none.
std::string sessionAccessibilityBusAddress();

}  // namespace twk::desktop_app
