/*
 * Exercises the bounded JSON helpers at two limits, nesting depth and number of values.
 * jsonTextDepth and jsonTextValues scan raw text, parseBoundedJson yields either a value or a
 * failure kind with a message, and jsonDepthWithin judges a value that already exists, even one
 * built in code. Very large inputs show that a limit also bounds the work done.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/values/BoundedJson.h"

namespace twk::platform {
namespace {

// Puts the openers before the closers: nested(3) gives "[[[]]]", three levels. With braces,
// anything deeper than one level is balanced but not valid JSON, because an object needs a key
// before its value.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(BoundedJson, DepthOfTextSkipsStringsAndStopsPastTheLimit) {
    struct Case {
        std::string text;
        std::size_t depth;
    } cases[] = {
        {"1", 0},
        {"{}", 1},
        {R"({"a":[1,{"b":[]}]})", 4},
        {R"(["[[[[", "\"[[["])", 1},  // brackets inside strings, escaped quote
        {nested(300), 257},           // counting stops just past the default limit
    };
    for (const auto& c : cases) EXPECT_EQ(jsonTextDepth(c.text), c.depth) << c.text.substr(0, 40);
}

TEST(BoundedJson, ParsesUpToTheLimitAndRefusesDeeperOrMalformedText) {
    auto atLimit = parseBoundedJson(nested(kMaxJsonDepth));
    ASSERT_TRUE(atLimit.value);
    EXPECT_TRUE(jsonDepthWithin(*atLimit.value));

    // Braces without keys are also malformed, so the answer tooDeep shows that depth is decided
    // ahead of grammar.
    auto tooDeep = parseBoundedJson(nested(200000, '{', '}'));
    EXPECT_FALSE(tooDeep.value);
    EXPECT_EQ(tooDeep.failure, JsonParseFailure::tooDeep);
    EXPECT_EQ(tooDeep.message, "JSON nested deeper than 256 levels");

    auto malformed = parseBoundedJson("{\"a\":");
    EXPECT_FALSE(malformed.value);
    EXPECT_EQ(malformed.failure, JsonParseFailure::malformed);
}

// Every value is counted once, whatever it is; keys are not values, and
// nothing inside a string counts. Counting stops just past the limit.
TEST(BoundedJson, ValuesOfTextAreCountedWithoutParsing) {
    struct Case {
        std::string text;
        std::size_t values;
    } cases[] = {
        {"", 0},
        {"1", 1},
        {"-1.5e+3", 1},
        {"[]", 1},
        {"[{}, [], \"\", 0, true, false, null]", 8},
        {R"({"a": 1, "b" : {"c":[1, 2]}, "d":"e"})", 7},
        {R"(["a:b", "{[,]}", "q\"", "\\"])", 5},  // brackets, colons and quotes inside strings
        {R"({"k"
            :"v"})",
         2},  // a key before blanks and a line break
        {"[" + std::string(10, '[') + std::string(10, ']') + "]", 11},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonTextValues(c.text, 1000), c.values) << c.text;
    // The outer array and 100001 empty objects make 100002 values. With a limit of 10 the answer
    // is 11, enough to tell "too many" without the true total.
    std::string many = "[";
    for (int i = 0; i < 100000; ++i) many += "{},";
    many += "{}]";
    EXPECT_EQ(jsonTextValues(many, 10), 11u) << "stops past the limit";
    EXPECT_EQ(jsonTextValues(many, 1000000), 100002u);
}

TEST(BoundedJson, ParsesUpToTheValueLimitAndRefusesMore) {
    // Exactly five values: the outer object, the array, 1, 2 and the empty object. The null in the
    // next text makes six.
    auto atLimit = parseBoundedJson(R"({"a":[1,2],"b":{}})", kMaxJsonDepth, 5);
    ASSERT_TRUE(atLimit.value);
    EXPECT_EQ(atLimit.value->size(), 2u);

    auto over = parseBoundedJson(R"({"a":[1,2],"b":{"c":null}})", kMaxJsonDepth, 5);
    EXPECT_FALSE(over.value);
    EXPECT_EQ(over.failure, JsonParseFailure::tooManyValues);
    EXPECT_EQ(over.message, "JSON of more than 5 values");

    EXPECT_TRUE(parseBoundedJson(std::string(1000, ' ') + "[" + std::string(300, '7') + "]", kMaxJsonDepth, 2).value)
        << "blanks and long numbers are no more values";
}

TEST(BoundedJson, DepthOfABuiltValueIsCheckedWithoutRecursion) {
    // Each round moves the value into a new one-element array, giving 100000 levels without
    // copying the tree.
    nlohmann::json deep = 1;
    for (int i = 0; i < 100000; ++i) deep = nlohmann::json::array({std::move(deep)});
    EXPECT_FALSE(jsonDepthWithin(deep));
    // The outer object, the array and the inner object make three levels; the null adds none.
    EXPECT_TRUE(jsonDepthWithin(nlohmann::json::parse(R"({"a":[1,2,{"b":null}]})"), 3));
    EXPECT_FALSE(jsonDepthWithin(nlohmann::json::parse(R"({"a":[1,2,{"b":null}]})"), 2));
}

}  // namespace
}  // namespace twk::platform
