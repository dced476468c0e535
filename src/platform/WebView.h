#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace twk::platform {

// The result of evaluating a script: its JSON value, or an error text.
struct ScriptResult {
    std::optional<nlohmann::json> value;
    std::optional<std::string> error;
};
using ScriptCompletion = std::function<void(const ScriptResult&)>;

// The web view port. The engine owns and extends this interface (configuration,
// user scripts, message handlers, navigation, delegate callbacks); what is here
// is what the core framework needs of it.
class WebView {
public:
    virtual ~WebView() = default;
    // Runs `script` in the page's main frame. `completion` (optional) is called
    // once on the main queue.
    virtual void evaluateJavaScript(const std::string& script, ScriptCompletion completion = nullptr) = 0;
    // The current URL text, absent before anything loaded.
    virtual std::optional<std::string> url() const = 0;
};

}  // namespace twk::platform
