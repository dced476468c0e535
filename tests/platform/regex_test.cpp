/*
 * Pins down the matching rules of Regex, its compile errors, its shared cache of compiled patterns
 * and its time limit. Regex::search() takes the pattern as text and answers only yes or no, so a
 * pattern that does not compile and a search that runs out of time both come back as no match.
 * Regex::compile() is the call that tells the reason. The cache and the limit belong to the class
 * and outlive a single test.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/headless/HeadlessPlatform.h"
#include "platform/values/Regex.h"

using twk::platform::Regex;
using twk::platform::headless::HeadlessPlatform;

namespace {

TEST(Regex, SearchesUnanchoredCaseSensitiveWithoutOptions) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // The "^.{3}$" text is six bytes of UTF-8 but three code points, so it matches only if the
    // bytes are decoded before the search.
    const Case cases[] = {
        {"example\\.com", "https://example.com/x", true},
        {"example\\.com", "https://other.org/?next=example.com", true},  // anywhere in the text
        {"^https://a", "xhttps://a", false},
        {"^https://a\\.com/$", "https://a.com/", true},
        {"^https://a\\.com/$", "https://a.com/x", false},
        {"EXAMPLE", "https://example.com", false},
        {"(?i)EXAMPLE", "https://example.com", true},  // only inline flags change case
        {"caf\xC3\xA9", "https://x/caf\xC3\xA9", true},
        {"^.{3}$",
         "a\xF0\x9F\x98\x80"
         "b",
         true},                  // a code point outside the BMP is one "."
        {"a.b", "a\nb", false},  // "." does not cross a line break without options
        {"^b", "a\nb", false},   // "^" is the start of the text only
        {"", "anything", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Regex::search(c.pattern, c.text), c.matches) << c.pattern << " in " << c.text;
}

TEST(Regex, PatternThatDoesNotCompileMatchesNothingAndNamesTheError) {
    for (const char* pattern : {"(abc", "[a-", "*a", "a{2,1}", "\\"}) {
        SCOPED_TRACE(pattern);
        std::string error;
        EXPECT_EQ(Regex::compile(pattern, &error), nullptr);
        EXPECT_TRUE(error.starts_with("U_REGEX_")) << error;
        EXPECT_NE(error.find(std::string("in pattern \"") + pattern + "\""), std::string::npos) << error;
        // search() has no way to hand back the error, so the bad pattern counts as no match, even
        // against its own text.
        EXPECT_FALSE(Regex::search(pattern, pattern));
        // The cached failure answers the same error every time.
        std::string again;
        EXPECT_EQ(Regex::compile(pattern, &again), nullptr);
        EXPECT_EQ(again, error);
    }
    std::string error;
    Regex::compile("(abc", &error);
    // The offset is where the missing parenthesis was noticed: 4, the end of the four-character
    // pattern.
    EXPECT_EQ(error, "U_REGEX_MISMATCHED_PAREN at offset 4 in pattern \"(abc\"");
    std::string none = "untouched";
    EXPECT_NE(Regex::compile("ok", &none), nullptr);
    // A successful compile empties the string, so a caller may reuse it and take a non-empty one
    // as a failure.
    EXPECT_EQ(none, "");
}

TEST(Regex, CompiledPatternsAreShared) {
    auto a = Regex::compile("shared[0-9]+");
    auto b = Regex::compile("shared[0-9]+");
    ASSERT_NE(a, nullptr);
    // This compares pointers: the second call must return the very same compiled object, not just
    // an equal one.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->pattern(), "shared[0-9]+");
}

class RegexTimeLimit : public ::testing::Test {
protected:
    // The limit is static, so TearDown() has to put the default back, and does so even when an
    // assertion fails, or later tests would run with the short one.
    void SetUp() override { Regex::setTimeLimit(2); }
    void TearDown() override { Regex::setTimeLimit(Regex::kDefaultTimeLimit); }
    // Exponential backtracking: nested quantifiers that cannot match the final "!".
    const std::string pattern = "^(a+)+$";
    const std::string text = std::string(64, 'a') + "!";
};

TEST_F(RegexTimeLimit, CatastrophicBacktrackingComesBackAsNoMatchAndIsLogged) {
    HeadlessPlatform platform;
    EXPECT_FALSE(Regex::search(pattern, text));
    EXPECT_EQ(platform.console->lines(),
              std::vector<std::string>{"regex search stopped (U_REGEX_TIME_OUT), counted as no match: ^(a+)+$"});
    // The same pattern still answers quickly where it can match.
    EXPECT_TRUE(Regex::search(pattern, "aaaa"));
    // Still one line, since the quick match logged nothing.
    EXPECT_EQ(platform.console->lines().size(), 1u);
}

// No HeadlessPlatform is created here, so there is no console to take the log line, and the search
// must still return.
TEST_F(RegexTimeLimit, TimeOutWithoutInstalledServicesIsStillNoMatch) { EXPECT_FALSE(Regex::search(pattern, text)); }

TEST(Regex, ConcurrentSearchesShareTheCacheSafely) {
    struct Work {
        std::string pattern;
        std::string text;
        bool matches;
    };
    const std::vector<Work> work = {
        {"^https://(www\\.)?shop\\.", "https://www.shop.example/", true},
        {"/checkout/?$", "https://a/checkout/", true},
        {"[0-9]{3}", "https://a/12/", false},
        {"(unclosed", "https://a/", false},
    };
    // One slot for each thread, so the counts need no lock; they are read only after the joins.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Adding t makes the threads start on different entries, so different patterns are
                // searched at the same time.
                const auto& w = work[static_cast<std::size_t>(i + t) % work.size()];
                // Every other search uses a pattern variant of its own, so threads
                // also insert into the cache while others read it.
                const std::string variant = i % 2 ? w.pattern : w.pattern + "|never-" + std::to_string(i % 11);
                // The added branch occurs in none of the texts, so the expected answer holds for
                // the variants too. After "(unclosed" it falls inside the open group, which still
                // fails to compile. With only eleven suffixes the variants repeat, so the threads
                // also look up entries that others have inserted.
                if (Regex::search(variant, w.text) != w.matches) ++wrong[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
