#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TarnwickConfig.h"
#include "platform/values/Regex.h"

namespace twk::app {

// The patterns of one list of page-chrome entries, compiled once per
// configuration: they are compiled again only when the configuration was
// loaded anew or the list's patterns changed, so a URL change costs searches
// only. Every search runs under the regex time limit, so no pattern and no
// URL can freeze the screen; one that runs out of time counts as no match.
// A pattern that is absent or does not compile never selects its entry, and
// nothing is reported for it. Main thread only.
class PagePatterns {
public:
    enum class Winner { first, last };

    // The position of the first (or last) entry whose pattern occurs anywhere
    // in `url`, or none. `patternAt(i)` gives the pattern of entry i (null
    // when the entry or its pattern is absent), for i below `count`.
    template <class PatternAt>
    std::optional<std::size_t> find(std::size_t count, PatternAt patternAt, std::string_view url, Winner winner) {
        if (!upToDate(count, patternAt)) {
            std::vector<std::optional<std::string>> patterns;
            patterns.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                const std::string* p = patternAt(i);
                patterns.push_back(p ? std::optional<std::string>(*p) : std::nullopt);
            }
            rebuild(std::move(patterns));
        }
        return search(url, winner);
    }

    // How many times the patterns were compiled (a new configuration or list).
    std::size_t compilations() const { return compilations_; }

private:
    template <class PatternAt>
    bool upToDate(std::size_t count, PatternAt& patternAt) const {
        if (generation_ != core::TarnwickConfig::generation() || patterns_.size() != count) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string* p = patternAt(i);
            if (p ? (!patterns_[i] || *patterns_[i] != *p) : patterns_[i].has_value()) return false;
        }
        return true;
    }
    void rebuild(std::vector<std::optional<std::string>> patterns);
    std::optional<std::size_t> search(std::string_view url, Winner winner);

    std::uint64_t generation_ = 0;
    std::vector<std::optional<std::string>> patterns_;
    std::vector<std::unique_ptr<platform::Regex::Matcher>> matchers_;  // null: never selects
    std::size_t compilations_ = 0;
};

// The patterns of the page-chrome lists the bars and the button look pages up
// in, one per list; an app service (AppServices::pageChromePatterns).
struct PageChromePatterns {
    PagePatterns stickyFooter;     // the bottom navigation bar's entries
    PagePatterns secondaryFooter;  // the secondary bar's menus
    PagePatterns floatingActionButton;
};

}  // namespace twk::app
