#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "platform/CapturePermission.h"
#include "platform/Completion.h"
#include "platform/WebChallenges.h"
#include "platform/WebNavigation.h"

namespace twk::platform {

// The answers a web view waits for: from a script it evaluated, and from its
// delegates.

// The result of evaluating a script: its JSON value, or an error text.
struct ScriptResult {
    std::optional<nlohmann::json> value{};
    std::optional<std::string> error{};
};
using ScriptCompletion = std::function<void(const ScriptResult&)>;

// Unanswered fallbacks: cancel a navigation, default handling of a challenge,
// deny a capture, close an alert, decline a confirm, no text for a prompt.
using NavigationDecisionHandler = Completion<NavigationActionPolicy>;
using AuthChallengeHandler = Completion<AuthChallengeDisposition, std::optional<Credential>>;
using PermissionDecisionHandler = Completion<PermissionDecision>;
using AlertCompletion = Completion<>;
using ConfirmCompletion = Completion<bool>;
using PromptCompletion = Completion<std::optional<std::string>>;

// Builders that attach the fallback answer listed above.
inline NavigationDecisionHandler makeNavigationDecisionHandler(std::function<void(NavigationActionPolicy)> fn) {
    return {std::move(fn), NavigationActionPolicy::cancel};
}
inline AuthChallengeHandler makeAuthChallengeHandler(
    std::function<void(AuthChallengeDisposition, std::optional<Credential>)> fn) {
    return {std::move(fn), AuthChallengeDisposition::performDefaultHandling, std::nullopt};
}
inline PermissionDecisionHandler makePermissionDecisionHandler(std::function<void(PermissionDecision)> fn) {
    return {std::move(fn), PermissionDecision::deny};
}
inline AlertCompletion makeAlertCompletion(std::function<void()> fn) { return {std::move(fn)}; }
inline ConfirmCompletion makeConfirmCompletion(std::function<void(bool)> fn) { return {std::move(fn), false}; }
inline PromptCompletion makePromptCompletion(std::function<void(std::optional<std::string>)> fn) {
    return {std::move(fn), std::nullopt};
}

}  // namespace twk::platform
