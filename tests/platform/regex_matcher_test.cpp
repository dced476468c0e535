#include <gtest/gtest.h>

#include "platform/Regex.h"
#include "platform/headless/HeadlessPlatform.h"

using twk::platform::Regex;
using twk::platform::headless::HeadlessPlatform;

TEST(RegexMatcher, ReusedMatcherAnswersAsASingleSearch) {
    const std::vector<std::string> patterns = {"shop\\.test", "^https://a\\.", "x{2}$", "caf\\u00e9", "^$"};
    const std::vector<std::string> texts = {"https://shop.test/", "https://a.test/xx", "", "https://caf\xC3\xA9.test/",
                                            "HTTPS://SHOP.TEST/"};
    std::vector<std::unique_ptr<Regex::Matcher>> matchers;
    for (const auto& p : patterns) matchers.push_back(Regex::matcher(Regex::compile(p)));
    for (const auto& t : texts) {
        const Regex::Subject subject(t);
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            ASSERT_NE(matchers[i], nullptr);
            EXPECT_EQ(matchers[i]->matches(subject), Regex::compile(patterns[i])->matches(t)) << patterns[i] << " in " << t;
        }
    }
    EXPECT_EQ(Regex::matcher(Regex::compile("(unclosed")), nullptr);
}

TEST(RegexMatcher, TimeOutIsNoMatchWithTheSameLine) {
    HeadlessPlatform platform;
    Regex::setTimeLimit(2);
    auto matcher = Regex::matcher(Regex::compile("^(a+)+$"));
    EXPECT_FALSE(matcher->matches(Regex::Subject(std::string(64, 'a') + "!")));
    EXPECT_TRUE(matcher->matches(Regex::Subject("aaaa")));
    Regex::setTimeLimit(Regex::kDefaultTimeLimit);
    EXPECT_EQ(platform.console->lines(),
              std::vector<std::string>{"regex search stopped (U_REGEX_TIME_OUT), counted as no match: ^(a+)+$"});
}
