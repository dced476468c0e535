#pragma once

#include <memory>
#include <string>

#include "platform/WebView.h"

namespace twk::app {

// After the engine's process that ran a web view's pages ended, the page is
// gone until it loads again. A page that ends its process at once would be
// loaded without end, so a web view loads its page again at most once in this
// many seconds; an end within them is left as it is.
inline constexpr double kWebProcessRestartWindowSeconds = 10.0;

// One web view's "at most once in the window" (main thread only).
class WebProcessRestart {
public:
    // True when the page may be loaded again now; false for the rest of the
    // window that the last true opened.
    bool mayRestart();

private:
    // Shared with the task that reopens the window, which may outlive this.
    std::shared_ptr<bool> recent_ = std::make_shared<bool>(false);
};

// How a console line names the cause: "crashed", "ran out of memory", "ended".
std::string terminationText(platform::WebProcessTermination reason);

}  // namespace twk::app
