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

// Text from outside shown in a label: overrides, embeddings and isolates are
// taken out, right-to-left text is isolated, left-to-right text is left alone.
TEST(Characters, TextForALabelCannotReorderItselfOrItsNeighbours) {
    const std::pair<std::string, std::string> cases[] = {
        {"Invoice ready", "Invoice ready"},
        {"report\xE2\x80\xAE"
         "fdp.exe",
         "reportfdp.exe"},                                           // U+202E
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", ""},    // U+202A..U+202D
        {"a\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "a"},  // U+2066..U+2069, a stray close too
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 2", "\xE2\x81\xA8\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 2\xE2\x81\xA9"},  // Hebrew
        {"Sale \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
         "\xE2\x81\xA8Sale \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\xE2\x81\xA9"},
        {"\xE2\x80\xAE\xD7\xA9", "\xE2\x81\xA8\xD7\xA9\xE2\x81\xA9"},
        {"bad\xFF", "bad\xFF"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(twk::platform::isolatedForDisplay(text), shown) << ::testing::PrintToString(text);
}

TEST(Characters, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {" https://a.example/x y \n", "https://a.example/x y"},
        {"\u00A0\u2028a\u3000", "a"},        // no-break space, line separator, ideographic space
        {"\u200Ba\u200B", "\u200Ba\u200B"},  // zero-width space is no white space
        {"\xFF a \xFF", "\xFF a \xFF"},      // bytes that are no UTF-8 stop the trimming
        {"\u0085x\u202F", "x"},              // next line, narrow no-break space
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(twk::platform::trimmedWhiteSpace(text), trimmed) << ::testing::PrintToString(text);
}

// A label lays out a long word in time that grows with its square: a run of
// characters without white space gets a break opportunity (U+200B) after
// each `maxRun` characters, counted as the platform's text counts them.
TEST(Characters, LongWordsGetBreakOpportunitiesAndShortOnesNone) {
    const std::string zwsp = "\xE2\x80\x8B";
    const std::string e = "e\xCC\x81";  // one character of two code points
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"abcd", "abcd"},
        {"abcd efgh", "abcd efgh"},
        {"abcdefghij", "abcd" + zwsp + "efgh" + zwsp + "ij"},
        {"abcd efghij", "abcd efgh" + zwsp + "ij"},
        {"abcd\nefgh\xE3\x80\x80ijkl", "abcd\nefgh\xE3\x80\x80ijkl"},  // line break and U+3000 end runs
        {"abcd" + zwsp + "efgh", "abcd" + zwsp + "efgh"},              // a break already there
        // no-break spaces join a run: a line cannot break there
        {"ab\xC2\xA0"
         "cd\xE2\x80\xAF"
         "ef",
         "ab\xC2\xA0"
         "c" +
             zwsp +
             "d\xE2\x80\xAF"
             "ef"},
        {e + e + e + e + e, e + e + e + e + zwsp + e},  // never inside a character
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F"
         "\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D",
         "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F"
         "\x91\x8D\xF0\x9F\x8F\xBD" +
             zwsp + "\xF0\x9F\x91\x8D"},
        {"ab\xFF\xFE"
         "cdef",
         "ab\xFF\xFE" + zwsp + "cdef"},  // bytes that are no UTF-8 count one each
    };
    for (const auto& [text, broken] : cases)
        EXPECT_EQ(twk::platform::withBreaksInLongWords(text, 4), broken) << ::testing::PrintToString(text);
    // A word of 64 KB: no run longer than the bound, nothing lost.
    const std::string word(64 * 1024, 'w');
    const std::string out = twk::platform::withBreaksInLongWords(word, 24);
    std::size_t run = 0, letters = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, zwsp.size(), zwsp) == 0) {
            run = 0;
            i += zwsp.size() - 1;
            continue;
        }
        ++letters;
        ASSERT_LE(++run, 24u) << "at " << i;
    }
    EXPECT_EQ(letters, word.size());
}
