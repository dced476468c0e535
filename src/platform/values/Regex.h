#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace twk::platform {

// Regular expressions with the platform's semantics (ICU syntax, no options:
// case-sensitive, not anchored; search anywhere in the text over its UTF-16
// units). Compiled patterns are cached process-wide by pattern text; the cache
// is safe to use from any thread. Every search has a time limit so that no
// pattern or URL can freeze the main thread: a search that hits it (or runs out
// of backtracking stack) counts as no match and writes one console line,
// "regex search stopped (<ICU error name>), counted as no match: <pattern>",
// through the installed console.
class Regex {
public:
    // The compiled pattern; none when it does not compile, with the error's
    // description in `error`: the ICU error name, the offset in the pattern
    // when known, and the pattern, e.g.
    //   U_REGEX_MISMATCHED_PAREN at offset 4 in pattern "(abc"
    // A failed compile is cached too: every call answers the same error.
    static std::shared_ptr<const Regex> compile(const std::string& pattern, std::string* error = nullptr);
    // True when `pattern` compiles and matches somewhere in `text`. A pattern that
    // does not compile matches nothing.
    static bool search(const std::string& pattern, std::string_view text);

    bool matches(std::string_view text) const;  // unanchored search
    const std::string& pattern() const { return pattern_; }

    // For searching one text with many patterns, many times (link rules on
    // every navigation): the text is converted once, and each pattern keeps
    // one matcher instead of making one per search. Same search, time limit
    // and console line as matches().
    class Subject {
    public:
        explicit Subject(std::string_view text);
        ~Subject();
        Subject(const Subject&) = delete;
        Subject& operator=(const Subject&) = delete;

    private:
        friend class Regex;
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };
    class Matcher {
    public:
        ~Matcher();
        Matcher(const Matcher&) = delete;
        Matcher& operator=(const Matcher&) = delete;
        bool matches(const Subject& subject);  // unanchored search

        // The same search for a caller that deals with long searches itself:
        // a time-out is answered, not logged, and `keepGoing`, when given, is
        // asked about once per time-limit unit of a long search (never during
        // a quick one) and ends it as cancelled when it answers false. Any
        // other stop (the backtracking stack) is logged and answered as no
        // match, as matches() does.
        enum class Found { no, yes, timedOut, cancelled };
        Found search(const Subject& subject, const std::function<bool()>& keepGoing = {});

    private:
        friend class Regex;
        struct Impl;
        explicit Matcher(std::unique_ptr<Impl> impl);
        std::unique_ptr<Impl> impl_;
    };
    // A matcher of `regex`, which it keeps alive. Use it from one thread at a time.
    static std::unique_ptr<Matcher> matcher(std::shared_ptr<const Regex> regex);

    // The search time limit in ICU time-limit units (blocks of match-engine
    // steps; about 0.2 ms each on a current desktop, so the default stops a
    // runaway search after some 20 ms while an ordinary URL rule takes about a
    // microsecond); tests may lower it.
    static constexpr int kDefaultTimeLimit = 100;
    static void setTimeLimit(int units);
    static int timeLimit();

    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

private:
    struct Impl;
    Regex(std::string pattern, std::unique_ptr<Impl> impl);
    std::string pattern_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace twk::platform
