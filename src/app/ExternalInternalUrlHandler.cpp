/*
 * Decides whether a link stays in the web view or goes elsewhere by running the configured regex
 * rules over its URL. A navigation enters through getLinkHandleType, which filters by frame and
 * user action, and then getFirstMatchedRule walks the compiled rules in order under one shared
 * deadline. The compiled rules, their time-out marks and the once-only log flag live together in a
 * cache that the mutex guards. Every path without a match ends in twkInternal.
 */
#include "ExternalInternalUrlHandler.h"

#include <nlohmann/json.hpp>

#include "core/TarnwickConfig.h"
#include "platform/Services.h"
#include "platform/values/Characters.h"

namespace twk::app {

using core::LinkHandleType;
using Found = platform::Regex::Matcher::Found;

namespace {

void logInvalidRegex(const std::string& error) { platform::log("invalid regex: " + error); }

// A pattern as a console line shows it: a JSON string of its first 80 bytes.
std::string shownPattern(const std::string& pattern) {
    const auto shown = platform::utf8Prefix(pattern, 80);
    // The replace handler matters: with the default one, dump throws on invalid UTF-8, and a
    // pattern from the configuration may contain it.
    return nlohmann::json(std::string(shown)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
           (shown.size() < pattern.size() ? "..." : "");
}

}  // namespace

// Compiles the pattern on each call and touches neither the rule cache nor the mutex, so it is
// independent of the decisions below.
bool ExternalInternalUrlHandler::matches(const std::string& regex, std::string_view text) {
    std::string error;
    auto compiled = platform::Regex::compile(regex, &error);
    if (!compiled) {
        logInvalidRegex(error);
        return false;
    }
    return compiled->matches(text);
}

void ExternalInternalUrlHandler::setDecisionBudget(std::chrono::milliseconds budget) {
    // A decision holds this mutex for its whole search, so a new budget waits for a running one
    // and applies from the next.
    std::lock_guard lock(mutex_);
    budget_ = budget;
}

// The caller must hold mutex_ for as long as it uses the returned reference, since a later call
// may clear and refill the vector.
std::vector<ExternalInternalUrlHandler::CompiledRule>& ExternalInternalUrlHandler::compiledRules(
    const std::vector<core::RegexInternalExternalRule>& rules) {
    const auto generation = core::TarnwickConfig::generation();
    // Both must agree: a new generation drops the cache even when the rules are equal, which also
    // gives timed-out rules a fresh chance.
    if (generation == cachedGeneration_ && rules == cachedRules_) return compiled_;
    cachedGeneration_ = generation;
    cachedRules_ = rules;
    budgetSpentLogged_ = false;
    compiled_.clear();
    compiled_.reserve(rules.size());
    for (const auto& rule : rules) {
        // A missing or empty expression makes the rule inert: it is never tried.
        if (!rule.regex || rule.regex->empty()) continue;
        CompiledRule compiled{nullptr, *rule.regex, {}, rule.type};
        // A failed compile still yields an entry, with no matcher and its error text kept, so that
        // the failure can be logged whenever the rule is reached.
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
    auto& rules = compiledRules(*config->regexInternalExternal->rules);
    if (rules.empty()) return LinkHandleType::twkInternal;
    const platform::Regex::Subject subject(url);

    // The budget, checked before each rule and during a long search.
    const auto clock = platform::services().clock;
    // The clock counts in seconds, so the default 75 ms adds 0.075. The deadline is fixed once,
    // and all rules draw on the same allowance; with a zero budget no rule is searched.
    const double deadline = clock->now() + std::chrono::duration<double>(budget_).count();
    const std::function<bool()> withinBudget = [clock, deadline] { return clock->now() < deadline; };
    const auto budgetSpent = [&] {
        // The flag is reset only when the cache is rebuilt, so slow pages do not repeat this line
        // on every navigation.
        if (budgetSpentLogged_) return;
        budgetSpentLogged_ = true;
        platform::log("link rules: a decision ran out of its " + std::to_string(budget_.count()) +
                      " ms budget; the rules left untried count as no match");
    };

    for (auto& rule : rules) {
        if (rule.timedOut) continue;
        if (!rule.matcher) {
            // Logged each time the rule is tried, as a pattern compiled anew would be.
            logInvalidRegex(rule.error);
            continue;
        }
        if (withinBudget && !withinBudget()) {
            budgetSpent();
            break;
        }
        switch (rule.matcher->search(subject, withinBudget)) {
            case Found::yes: return rule.type;
            case Found::no: break;
            case Found::timedOut:
                // The loop variable is a reference into the cache, so the mark outlasts this
                // decision and the next one passes the rule over.
                rule.timedOut = true;
                platform::log("link rule skipped from now on, its search ran out of time: " +
                              shownPattern(rule.pattern));
                break;
            // Cancelled means the shared deadline passed in mid-search. The rule itself is not
            // marked, because earlier rules may have used up the time.
            case Found::cancelled: budgetSpent(); return LinkHandleType::twkInternal;
        }
    }
    return LinkHandleType::twkInternal;
}

LinkHandleType ExternalInternalUrlHandler::getLinkHandleType(const platform::UrlRequest& request, bool isMainFrame,
                                                             bool isUserAction, bool /*hideWebview*/) {
    if (!request.url) return LinkHandleType::twkInternal;
    const std::string& url = *request.url;
    // A sub-frame loading some other document never leaves the web view, and
    // a sub-frame load the user did not start stays too: no rule is searched.
    const bool rulesDecide = isMainFrame || (isUserAction && request.mainDocumentUrl == url);
    return rulesDecide ? getFirstMatchedRule(url) : LinkHandleType::twkInternal;
}

std::string_view linkHandleTypeName(LinkHandleType type) {
    switch (type) {
        case LinkHandleType::twkExternal: return "twkExternal";
        case LinkHandleType::twkInternal: return "twkInternal";
        case LinkHandleType::twkInApp: return "twkInApp";
        case LinkHandleType::twkCustom: return "twkCustom";
        case LinkHandleType::unlisted: return "unlisted";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about a new case left out.
    return "twkInternal";
}

}  // namespace twk::app
