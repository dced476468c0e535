#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/TarnwickConfigData.h"
#include "platform/WebView.h"
#include "platform/values/Regex.h"

namespace twk::app {

// Classifies a link by the configured link rules: the first rule whose
// expression matches anywhere in the URL text gives the link type, under the
// frame and user-action conditions in which the rules count at all. Without a
// matching rule, or when the conditions set the rules aside, the answer is
// twkInternal.
//
// No pattern can make navigation slow: a rule whose search runs into the
// regex time limit counts as not matching and is skipped from then on, for as
// long as the configuration lasts (one console line names it), and one
// decision spends at most its time budget on the rules altogether; the rules
// it leaves untried count as not matching.
class ExternalInternalUrlHandler {
public:
    static ExternalInternalUrlHandler& shared();

    // Whether `regex` matches somewhere in `text`. A pattern that does not
    // compile writes "invalid regex: <description>" and matches nothing.
    bool matches(const std::string& regex, std::string_view text);

    // The type of the first rule with a non-empty expression that matches
    // `url`, in configuration order; twkInternal when none does.
    core::LinkHandleType getFirstMatchedRule(std::string_view url);

    // The type of `request` for a navigation in the main frame or not, started
    // by the user or not. `hideWebview` does not change the answer. A request
    // without URL cannot be classified and is twkInternal. The rules are
    // searched only when they can decide: in the main frame, or for a user
    // action whose main document is the URL itself.
    core::LinkHandleType getLinkHandleType(const platform::UrlRequest& request, bool isMainFrame, bool isUserAction,
                                           bool hideWebview);

    // The time one decision may spend on the rules, on the platform clock
    // (each search keeps the regex time limit too).
    static constexpr std::chrono::milliseconds kDefaultDecisionBudget{75};
    void setDecisionBudget(std::chrono::milliseconds budget);

private:
    friend struct AppServices;  // owns the shared instance
    ExternalInternalUrlHandler() = default;

    struct CompiledRule {
        std::unique_ptr<platform::Regex::Matcher> matcher;  // none when it did not compile
        std::string pattern;
        std::string error;
        core::LinkHandleType type;
        bool timedOut = false;  // skipped from its first time-out on
    };
    // The compiled form of the configured rules with what was learnt about
    // them, kept while the configuration and its rules stay the same, so no
    // navigation compiles or looks up a pattern again. A new configuration
    // starts afresh.
    std::vector<CompiledRule>& compiledRules(const std::vector<core::RegexInternalExternalRule>& rules);

    std::mutex mutex_;
    std::chrono::milliseconds budget_ = kDefaultDecisionBudget;
    std::uint64_t cachedGeneration_ = 0;
    std::vector<core::RegexInternalExternalRule> cachedRules_;
    std::vector<CompiledRule> compiled_;
    bool budgetSpentLogged_ = false;
};

// The case name of a link type, as diagnostics print it.
std::string_view linkHandleTypeName(core::LinkHandleType type);

}  // namespace twk::app
