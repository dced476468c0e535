/*
 * Checks a matcher kept for many searches against one-off searches of the same pattern, and what
 * each call answers when time runs out. A time-out makes matches() return false and log a line,
 * while search() returns it as a value of its own and can be cancelled by a callback. The time
 * limit is shared by the whole Regex class, so a test that lowers it sets the default again.
 */
#include <gtest/gtest.h>

#include "platform/headless/HeadlessPlatform.h"
#include "platform/values/Regex.h"

using twk::platform::Regex;
using twk::platform::headless::HeadlessPlatform;

TEST(RegexMatcher, ReusedMatcherAnswersAsASingleSearch) {
    const std::vector<std::string> patterns = {"shop\\.test", "^https://a\\.", "x{2}$", "caf\\u00e9", "^$"};
    const std::vector<std::string> texts = {"https://shop.test/", "https://a.test/xx", "", "https://caf\xC3\xA9.test/",
                                            "HTTPS://SHOP.TEST/"};
    std::vector<std::unique_ptr<Regex::Matcher>> matchers;
    for (const auto& p : patterns) matchers.push_back(Regex::matcher(Regex::compile(p)));
    // Each matcher goes through all the texts in turn, so anything left over from an earlier text
    // would show as a different answer from the fresh search.
    for (const auto& t : texts) {
        const Regex::Subject subject(t);
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            ASSERT_NE(matchers[i], nullptr);
            EXPECT_EQ(matchers[i]->matches(subject), Regex::compile(patterns[i])->matches(t))
                << patterns[i] << " in " << t;
        }
    }
    EXPECT_EQ(Regex::matcher(Regex::compile("(unclosed")), nullptr);
}

TEST(RegexMatcher, TimeOutIsNoMatchWithTheSameLine) {
    HeadlessPlatform platform;
    Regex::setTimeLimit(2);
    auto matcher = Regex::matcher(Regex::compile("^(a+)+$"));
    // A run of 64 letters can be split between the nested repeats in 2^63 ways, and the final "!"
    // makes every one of them fail.
    EXPECT_FALSE(matcher->matches(Regex::Subject(std::string(64, 'a') + "!")));
    EXPECT_TRUE(matcher->matches(Regex::Subject("aaaa")));
    Regex::setTimeLimit(Regex::kDefaultTimeLimit);
    EXPECT_EQ(platform.console->lines(),
              std::vector<std::string>{"regex search stopped (U_REGEX_TIME_OUT), counted as no match: ^(a+)+$"});
}

// For callers with a time budget of their own: a time-out is answered rather
// than logged, and the caller's check can end a long search early.
TEST(RegexMatcher, SearchAnswersTimeOutsAndLetsTheCallerStopALongSearch) {
    HeadlessPlatform platform;
    Regex::setTimeLimit(3);
    auto matcher = Regex::matcher(Regex::compile("^(a+)+$"));
    const Regex::Subject runaway(std::string(64, 'a') + "!");
    using Found = Regex::Matcher::Found;

    EXPECT_EQ(matcher->search(runaway), Found::timedOut);
    int asked = 0;
    // The check allows the first unit and refuses the second, before the limit of 3 is reached, so
    // the answer is cancelled and not timedOut.
    EXPECT_EQ(matcher->search(runaway, [&] { return ++asked < 2; }), Found::cancelled);
    EXPECT_EQ(asked, 2) << "asked once per time-limit unit until it says no";

    asked = 0;
    // The comma expression counts the call and then refuses, so a single call would be noticed.
    EXPECT_EQ(matcher->search(Regex::Subject("aaaa"), [&] { return ++asked, false; }), Found::yes);
    EXPECT_EQ(asked, 0) << "a quick search never asks";
    EXPECT_EQ(matcher->search(Regex::Subject("b")), Found::no);
    // The check is not kept: a later plain search runs to the time limit.
    EXPECT_FALSE(matcher->matches(runaway));
    Regex::setTimeLimit(Regex::kDefaultTimeLimit);
    // The one line comes from matches(); the timed-out and the cancelled search() added none.
    EXPECT_EQ(platform.console->lines(),
              std::vector<std::string>{"regex search stopped (U_REGEX_TIME_OUT), counted as no match: ^(a+)+$"});
}
