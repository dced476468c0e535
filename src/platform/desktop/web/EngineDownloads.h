#pragma once

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace twk::platform::desktop {

// What the web engine downloads for the user (a link or an answer it does not
// show, into the user's download folder) gets the mode the user's own
// file-creation mask gives (platform::giveUserFileMode) once it is complete:
// the engine's processes run with the app's own mask, which keeps the app's
// folders private. A failed download changes nothing. Once per session; a
// second call for the same session does nothing.
void giveDownloadsTheUserMode(WebKitNetworkSession* session);

}  // namespace twk::platform::desktop
