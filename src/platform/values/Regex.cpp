/*
 * Compiles ICU patterns once, keeps them in a cache shared by all threads, and runs searches under
 * a common time limit. compile() fills the cache; matches() converts its text and makes an ICU
 * matcher on each call, while a Matcher keeps one and is pointed at a ready-converted Subject.
 * Both kinds of search read the limit as they start, so a new limit applies from the next search
 * on.
 */
#include "platform/values/Regex.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/Services.h"

namespace twk::platform {

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Read by searches on any thread without a lock; relaxed order is enough because no other data
// depends on the number.
std::atomic<int> gTimeLimit{Regex::kDefaultTimeLimit};

// Holds either a regex and an empty error, or a null regex and the error's text.
struct CacheEntry {
    std::shared_ptr<const Regex> regex;
    std::string error;
};

// Patterns come from the configuration, so the set is small; the bound only
// keeps an unexpected stream of distinct patterns from growing without end.
constexpr std::size_t kCacheLimit = 512;

std::mutex gCacheMutex;
// Call it only with gCacheMutex held, and keep the lock while using an iterator into the map.
std::unordered_map<std::string, CacheEntry>& cache() {
    static std::unordered_map<std::string, CacheEntry> entries;
    return entries;
}

// The length goes to ICU as an int32_t, so a text must be shorter than 2 GiB.
icu::UnicodeString utf16(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

void logStopped(UErrorCode status, const std::string& pattern) {
    log(std::string("regex search stopped (") + u_errorName(status) + "), counted as no match: " + pattern);
}

// The context pointer is the caller's function, as set in search(); answering 0 makes find() end
// with U_REGEX_STOPPED_BY_CALLER.
UBool U_CALLCONV askKeepGoing(const void* keepGoing, int32_t /*steps*/) {
    return (*static_cast<const std::function<bool()>*>(keepGoing))() ? 1 : 0;
}

}  // namespace

Regex::Regex(std::string pattern, std::unique_ptr<Impl> impl) : pattern_(std::move(pattern)), impl_(std::move(impl)) {}

Regex::~Regex() = default;

std::shared_ptr<const Regex> Regex::compile(const std::string& pattern, std::string* error) {
    {
        std::lock_guard lock(gCacheMutex);
        if (auto it = cache().find(pattern); it != cache().end()) {
            if (error) *error = it->second.error;
            return it->second.regex;
        }
    }

    // Compiling happens outside the lock, so a slow pattern does not hold up other threads'
    // lookups.
    CacheEntry entry;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(utf16(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        entry.error = u_errorName(status);
        if (parseError.offset >= 0) entry.error += " at offset " + std::to_string(parseError.offset);
        entry.error += " in pattern \"" + pattern + "\"";
    } else {
        auto impl = std::make_unique<Impl>();
        impl->pattern = std::move(compiled);
        // The constructor is private, which make_shared could not call.
        entry.regex = std::shared_ptr<const Regex>(new Regex(pattern, std::move(impl)));
    }

    std::lock_guard lock(gCacheMutex);
    // A full cache is emptied whole. Regexes already handed out live on, since their holders share
    // ownership.
    if (cache().size() >= kCacheLimit) cache().clear();
    // Another thread may have compiled the same pattern meanwhile; keep the first.
    auto [it, inserted] = cache().emplace(pattern, std::move(entry));
    // Answer from the stored entry: the local one may have been moved from, or have lost to
    // another thread's.
    if (error) *error = it->second.error;
    return it->second.regex;
}

bool Regex::search(const std::string& pattern, std::string_view text) {
    auto regex = compile(pattern);
    return regex && regex->matches(text);
}

bool Regex::matches(std::string_view text) const {
    // The ICU matcher refers to this string without copying it, so it is declared first and
    // destroyed last.
    const icu::UnicodeString input = utf16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
    bool found = false;
    if (U_SUCCESS(status)) matcher->setTimeLimit(gTimeLimit.load(std::memory_order_relaxed), status);
    if (U_SUCCESS(status)) found = matcher->find(status);
    if (U_FAILURE(status)) {
        logStopped(status, pattern_);
        return false;
    }
    return found;
}

struct Regex::Subject::Impl {
    icu::UnicodeString text;
};

Regex::Subject::Subject(std::string_view text) : impl_(std::make_unique<Impl>(Impl{utf16(text)})) {}
Regex::Subject::~Subject() = default;

struct Regex::Matcher::Impl {
    // Declared before the matcher so that it is destroyed after it: the ICU matcher uses the
    // pattern without owning it.
    std::shared_ptr<const Regex> regex;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

Regex::Matcher::Matcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Regex::Matcher::~Matcher() = default;

std::unique_ptr<Regex::Matcher> Regex::matcher(std::shared_ptr<const Regex> regex) {
    if (!regex) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(regex->impl_->pattern->matcher(status));
    if (U_FAILURE(status) || !matcher) return nullptr;
    auto impl = std::make_unique<Matcher::Impl>();
    impl->regex = std::move(regex);
    impl->matcher = std::move(matcher);
    return std::unique_ptr<Matcher>(new Matcher(std::move(impl)));
}

bool Regex::Matcher::matches(const Subject& subject) {
    const Found found = search(subject);
    // search() leaves a time-out unlogged, so it is logged here. Without a callback, cancelled
    // cannot occur.
    if (found == Found::timedOut) logStopped(U_REGEX_TIME_OUT, impl_->regex->pattern_);
    return found == Found::yes;
}

Regex::Matcher::Found Regex::Matcher::search(const Subject& subject, const std::function<bool()>& keepGoing) {
    auto& matcher = *impl_->matcher;
    UErrorCode status = U_ZERO_ERROR;
    // Also clears the position left by the previous search, so find() starts at the beginning of
    // the text.
    matcher.reset(subject.impl_->text);
    matcher.setTimeLimit(gTimeLimit.load(std::memory_order_relaxed), status);
    // Set or cleared on every search: the matcher outlives the caller's function.
    if (U_SUCCESS(status))
        matcher.setMatchCallback(keepGoing ? askKeepGoing : nullptr, keepGoing ? &keepGoing : nullptr, status);
    bool found = false;
    if (U_SUCCESS(status)) found = matcher.find(status);
    // These two are picked out before the general failure test, which would log them and answer
    // no.
    if (status == U_REGEX_TIME_OUT) return Found::timedOut;
    if (status == U_REGEX_STOPPED_BY_CALLER) return Found::cancelled;
    if (U_FAILURE(status)) {
        logStopped(status, impl_->regex->pattern_);
        return Found::no;
    }
    return found ? Found::yes : Found::no;
}

void Regex::setTimeLimit(int units) { gTimeLimit.store(units, std::memory_order_relaxed); }
int Regex::timeLimit() { return gTimeLimit.load(std::memory_order_relaxed); }

}  // namespace twk::platform
