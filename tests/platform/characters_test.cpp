#include <gtest/gtest.h>

#include "platform/values/Characters.h"

using twk::platform::characterCount;
using twk::platform::characters;

TEST(Characters, CountsGraphemeClustersAsThePlatformTextDoes) {
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 0},
        {"#FFFFFF", 7},
        {"#FFFFF\r\n", 7},  // CR LF is one character
        {"e\xCC\x81", 1},   // e + combining acute
        {"#\xCC\x81"
         "FF",
         3},                                      // "#" with a combining mark is one character, not "#"
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},  // thumbs up with skin tone
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},  // flag
        {"caf\xC3\xA9", 4},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(characterCount(text), count) << text;
    const auto parts = characters(
        "#\xCC\x81"
        "FF");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], "#\xCC\x81");
    EXPECT_EQ(parts[2], "F");
}

TEST(Characters, InvalidUtf8NeverBreaksCounting) {
    EXPECT_GT(characterCount("\xFF\xFE#"), 0u);
    EXPECT_EQ(characterCount("a\xC3"), 2u);
}
