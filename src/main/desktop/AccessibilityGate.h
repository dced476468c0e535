#pragma once

namespace twk::desktop_app {

// The web engine's processes join the accessibility bus by themselves, and
// every program on that bus hears their pages: a document's load with its
// title, its headings, each change to its fields, and reads the whole page
// from any object it met. The app's content is not for anyone before the
// start-up lock is answered, so the engine reaches the bus only through a
// socket of the app's own (in a private folder of the runtime folder), which
// holds each connection unanswered until it is opened; the engine's process
// waits on it without stopping its page. Opened, it joins each connection to
// the bus as it is, and readers read the pages as before.
// The socket's address is the engine's alone: the programs the app starts
// (launchDefaultApplication) get the user's own, or none. The folders of runs
// that were killed are cleared at the next start (AccessibilityGateFolders.h).
// Call once GTK is started and the bus's address settled, before any web view;
// nothing is held where the app is not on an accessibility bus.
void holdEnginesOffAccessibilityBus();

// Lets the engine's processes onto the bus from now on, the ones that waited
// first. Idempotent.
void letEnginesOntoAccessibilityBus();

}  // namespace twk::desktop_app
