#pragma once

#include <nlohmann/json.hpp>

#include "WebView/JSInterfaceEvents.h"

namespace twk::app {

// Performs a page action the engine answers itself and returns true (also when
// the action was dropped for a missing or mistyped payload value); returns
// false, with no effect, for the actions a screen applies: the chrome actions,
// "openNewWindow", and a "share" of a blob URL with type "file". `data` is the
// whole message body, "action" included; a body that is not an object counts
// as no body. Main thread only. "closeApp" ends the process with status 0.
bool isJSEventHandled(JSInterfaceEvents event, const nlohmann::json& data);

}  // namespace twk::app
