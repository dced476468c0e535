/*
 * Limits how often a web view reloads after its process ended, using a flag that a delayed
 * main-queue task clears, and words the cause for the log.
 */
#include "WebView/WebProcessRestart.h"

#include "platform/Services.h"

namespace twk::app {

bool WebProcessRestart::mayRestart() {
    // A refusal does not extend the window: after a true at 0 s, a call at 4 s is refused and one
    // at 11 s may pass.
    if (*recent_) return false;
    *recent_ = true;
    std::weak_ptr<bool> weak = recent_;
    platform::mainQueue().asyncAfter(kWebProcessRestartWindowSeconds, [weak] {
        if (auto recent = weak.lock()) *recent = false;
    });
    return true;
}

std::string terminationText(platform::WebProcessTermination reason) {
    switch (reason) {
        case platform::WebProcessTermination::crashed: return "crashed";
        case platform::WebProcessTermination::exceededMemoryLimit: return "ran out of memory";
        case platform::WebProcessTermination::other: break;
    }
    return "ended";
}

}  // namespace twk::app
