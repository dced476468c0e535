#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/TarnwickConfigData.h"
#include "platform/Regex.h"
#include "platform/WebView.h"

namespace twk::app {

// Classifies a link by the configured link rules: the first rule whose
// expression matches anywhere in the URL text gives the link type, under the
// frame and user-action conditions in which the rules count at all. Without a
// matching rule, or when the conditions set the rules aside, the answer is
// twkInternal.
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
    // without URL cannot be classified and is twkInternal.
    core::LinkHandleType getLinkHandleType(const platform::UrlRequest& request, bool isMainFrame, bool isUserAction,
                                           bool hideWebview);

private:
    friend struct AppServices;  // owns the shared instance
    ExternalInternalUrlHandler() = default;

    struct CompiledRule {
        std::unique_ptr<platform::Regex::Matcher> matcher;  // none when it did not compile
        std::string error;
        core::LinkHandleType type;
    };
    // The compiled form of the configured rules, kept while the configured
    // rules stay the same, so no navigation compiles or looks up a pattern again.
    const std::vector<CompiledRule>& compiledRules(const std::vector<core::RegexInternalExternalRule>& rules);

    std::mutex mutex_;
    std::vector<core::RegexInternalExternalRule> cachedRules_;
    std::vector<CompiledRule> compiled_;
};

// The case name of a link type, as diagnostics print it.
std::string_view linkHandleTypeName(core::LinkHandleType type);

}  // namespace twk::app
