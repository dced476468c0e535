#pragma once

#include <optional>
#include <string>
#include <vector>

namespace twk::app {

// One closing rule of a page-requested window: a pattern searched anywhere in
// the address of each navigation of the window.
struct CloseWindow {
    std::optional<std::string> regex{};
    friend bool operator==(const CloseWindow&, const CloseWindow&) = default;
};

// The request a page sends with "openNewWindow" (the JSON text in "data").
// A missing key and a JSON null both leave a field absent.
struct NewWindowConfig {
    std::optional<std::string> openUrl{};
    std::optional<std::string> userAgent{};
    std::optional<std::vector<CloseWindow>> closeWindow{};
    std::optional<bool> reloadAfterCloseWindow{};
    friend bool operator==(const NewWindowConfig&, const NewWindowConfig&) = default;
};

// Decodes a request text. Absent when there is no text, the text is not JSON,
// its top level is not an object, or any known key ("openUrl", "userAgent",
// "closeWindow" with its rules' "regex", "reloadAfterCloseWindow") holds a
// value of the wrong JSON type: a request is decoded whole or not at all.
// Other keys are ignored; keys are compared case-sensitively.
std::optional<NewWindowConfig> getNewWindowConfig(const std::optional<std::string>& jsString);

}  // namespace twk::app
