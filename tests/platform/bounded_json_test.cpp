#include <string>

#include <gtest/gtest.h>

#include "platform/values/BoundedJson.h"

namespace twk::platform {
namespace {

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

    auto tooDeep = parseBoundedJson(nested(200000, '{', '}'));
    EXPECT_FALSE(tooDeep.value);
    EXPECT_EQ(tooDeep.failure, JsonParseFailure::tooDeep);
    EXPECT_EQ(tooDeep.message, "JSON nested deeper than 256 levels");

    auto malformed = parseBoundedJson("{\"a\":");
    EXPECT_FALSE(malformed.value);
    EXPECT_EQ(malformed.failure, JsonParseFailure::malformed);
}

TEST(BoundedJson, DepthOfABuiltValueIsCheckedWithoutRecursion) {
    nlohmann::json deep = 1;
    for (int i = 0; i < 100000; ++i) deep = nlohmann::json::array({std::move(deep)});
    EXPECT_FALSE(jsonDepthWithin(deep));
    EXPECT_TRUE(jsonDepthWithin(nlohmann::json::parse(R"({"a":[1,2,{"b":null}]})"), 3));
    EXPECT_FALSE(jsonDepthWithin(nlohmann::json::parse(R"({"a":[1,2,{"b":null}]})"), 2));
}

}  // namespace
}  // namespace twk::platform
