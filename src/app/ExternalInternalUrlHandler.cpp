#include "ExternalInternalUrlHandler.h"

#include "core/TarnwickConfig.h"
#include "platform/Services.h"

namespace twk::app {

using core::LinkHandleType;

namespace {

void logInvalidRegex(const std::string& error) { platform::log("invalid regex: " + error); }

}  // namespace

bool ExternalInternalUrlHandler::matches(const std::string& regex, std::string_view text) {
    std::string error;
    auto compiled = platform::Regex::compile(regex, &error);
    if (!compiled) {
        logInvalidRegex(error);
        return false;
    }
    return compiled->matches(text);
}

const std::vector<ExternalInternalUrlHandler::CompiledRule>& ExternalInternalUrlHandler::compiledRules(
    const std::vector<core::RegexInternalExternalRule>& rules) {
    if (rules == cachedRules_) return compiled_;
    cachedRules_ = rules;
    compiled_.clear();
    compiled_.reserve(rules.size());
    for (const auto& rule : rules) {
        // A missing or empty expression makes the rule inert: it is never tried.
        if (!rule.regex || rule.regex->empty()) continue;
        CompiledRule compiled{nullptr, {}, rule.type};
        compiled.matcher = platform::Regex::matcher(platform::Regex::compile(*rule.regex, &compiled.error));
        compiled_.push_back(std::move(compiled));
    }
    return compiled_;
}

LinkHandleType ExternalInternalUrlHandler::getFirstMatchedRule(std::string_view url) {
    const auto& config = core::TarnwickConfig::sharedConfig;
    if (!config || !config->regexInternalExternal || !config->regexInternalExternal->rules) {
        return LinkHandleType::twkInternal;
    }
    std::lock_guard lock(mutex_);
    const auto& rules = compiledRules(*config->regexInternalExternal->rules);
    if (rules.empty()) return LinkHandleType::twkInternal;
    const platform::Regex::Subject subject(url);
    for (const auto& rule : rules) {
        if (!rule.matcher) {
            // Logged each time the rule is tried, as a pattern compiled anew would be.
            logInvalidRegex(rule.error);
            continue;
        }
        if (rule.matcher->matches(subject)) return rule.type;
    }
    return LinkHandleType::twkInternal;
}

LinkHandleType ExternalInternalUrlHandler::getLinkHandleType(const platform::UrlRequest& request, bool isMainFrame,
                                                             bool isUserAction, bool /*hideWebview*/) {
    if (!request.url) return LinkHandleType::twkInternal;
    const std::string& url = *request.url;
    const auto ruleType = getFirstMatchedRule(url);
    // A sub-frame loading some other document never leaves the web view.
    if (!isMainFrame && request.mainDocumentUrl != url) return LinkHandleType::twkInternal;
    if (isUserAction || isMainFrame) return ruleType;
    return LinkHandleType::twkInternal;
}

std::string_view linkHandleTypeName(LinkHandleType type) {
    switch (type) {
        case LinkHandleType::twkExternal: return "twkExternal";
        case LinkHandleType::twkInternal: return "twkInternal";
        case LinkHandleType::twkInApp: return "twkInApp";
        case LinkHandleType::twkCustom: return "twkCustom";
    }
    return "twkInternal";
}

}  // namespace twk::app
