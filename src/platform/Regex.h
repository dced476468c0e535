#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace twk::platform {

// Regular expressions with the platform's semantics (ICU syntax, no options,
// unanchored search anywhere in the text over UTF-16). Compiled patterns are
// cached process-wide by pattern text. Every search has a time limit so that
// no pattern or URL can freeze the main thread; a search that hits it counts as
// no match and writes one console line.
class Regex {
public:
    // The compiled pattern, or the compile error's text in `error`.
    static std::shared_ptr<const Regex> compile(const std::string& pattern, std::string* error = nullptr);
    // True when `pattern` compiles and matches somewhere in `text`. A pattern that
    // does not compile matches nothing.
    static bool search(const std::string& pattern, std::string_view text);

    bool matches(std::string_view text) const;  // unanchored search
    const std::string& pattern() const { return pattern_; }

    // The search time limit in ICU time-limit units (about milliseconds); tests may lower it.
    static void setTimeLimit(int units);

    ~Regex();

private:
    struct Impl;
    explicit Regex(std::string pattern, std::unique_ptr<Impl> impl);
    std::string pattern_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace twk::platform
