/*
 * Keeps one process-wide set of hooks, made on first use; a reset assigns in place, so references
 * to it stay valid.
 */
#include "WebView/EngineHooks.h"

#include "platform/Services.h"

namespace twk::app {

EngineHooks& engineHooks() {
    static EngineHooks hooks;
    return hooks;
}

void resetEngineHooks() { engineHooks() = EngineHooks{}; }

void logMissingHook(const char* name) {
    if (auto& console = platform::services().console) console->log(std::string(name) + " is not available");
}

}  // namespace twk::app
