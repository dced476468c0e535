/*
 * Compiles a list of patterns into matchers and searches a URL with them in list order.
 */
#include "Utils/PageRules.h"

namespace twk::app {

void PagePatterns::rebuild(std::vector<std::optional<std::string>> patterns) {
    // Recorded so that upToDate() can tell when the configuration has been loaded anew.
    generation_ = core::TarnwickConfig::generation();
    ++compilations_;
    patterns_ = std::move(patterns);
    matchers_.clear();
    matchers_.reserve(patterns_.size());
    for (const auto& pattern : patterns_) {
        std::unique_ptr<platform::Regex::Matcher> matcher;
        if (pattern) {
            // Silent: an entry whose pattern does not compile is simply passed over.
            std::string error;
            if (auto compiled = platform::Regex::compile(*pattern, &error))
                matcher = platform::Regex::matcher(std::move(compiled));
        }
        // A null is stored too, keeping matcher i aligned with entry i.
        matchers_.push_back(std::move(matcher));
    }
}

std::optional<std::size_t> PagePatterns::search(std::string_view url, Winner winner) {
    if (matchers_.empty()) return std::nullopt;
    // Built once and shared by all the matchers in this search.
    const platform::Regex::Subject subject(url);
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < matchers_.size(); ++i) {
        if (!matchers_[i] || !matchers_[i]->matches(subject)) continue;
        // For `last` the loop runs on and overwrites: with matches at 1 and 3, `first` gives 1 and
        // `last` gives 3.
        found = i;
        if (winner == Winner::first) break;
    }
    return found;
}

}  // namespace twk::app
