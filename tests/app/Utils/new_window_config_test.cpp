/*
 * Tests how the text of a new-window request is decoded into an optional configuration. A table of
 * named cases drives one parameterized test that compares the whole result, and a separate test
 * covers nesting depth together with the console line it causes. The cases show that an absent or
 * null field is accepted, while one field of the wrong type makes the entire request fail.
 */
#include "Utils/NewWindowConfig.h"

#include <gtest/gtest.h>

#include "platform/headless/HeadlessPlatform.h"
#include "platform/values/BoundedJson.h"

namespace twk::app {
namespace {

struct DecodeCase {
    const char* name;
    // No value here means that no text was passed at all, which is a separate case from an empty
    // text.
    std::optional<std::string> text;
    // No value means the request is refused. That differs from NewWindowConfig{}, which is an
    // accepted request with all fields absent.
    std::optional<NewWindowConfig> expected;
};

// Failure messages and test names show the case's name, not its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class NewWindowRequestDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(NewWindowRequestDecoding, DecodesWholeOrNotAtAll) {
    const auto& c = GetParam();
    EXPECT_EQ(getNewWindowConfig(c.text), c.expected) << c.name;
}

// The middle rule has no pattern and the last one is not a valid regular expression. Both must
// survive decoding, since patterns are carried as plain text at this stage.
const NewWindowConfig kFull{"https://pay.test/start", "Agent/1",
                            std::vector<CloseWindow>{{"done"}, {std::nullopt}, {"(bad"}}, true};

// Test names come from the index because GoogleTest allows only letters, digits and underscores in
// them, and the case names contain blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewWindowRequestDecoding,
    ::testing::Values(
        DecodeCase{"no text", std::nullopt, std::nullopt}, DecodeCase{"empty text", "", std::nullopt},
        DecodeCase{"not JSON", "{openUrl:", std::nullopt},
        DecodeCase{"top level array", R"(["https://a.test"])", std::nullopt},
        DecodeCase{"top level text", R"("https://a.test")", std::nullopt},
        DecodeCase{"empty object: all absent", "{}", NewWindowConfig{}},
        DecodeCase{"every field, rules kept in order even without or with a broken pattern",
                   R"({"openUrl":"https://pay.test/start","userAgent":"Agent/1",
                       "closeWindow":[{"regex":"done"},{},{"regex":"(bad"}],"reloadAfterCloseWindow":true,"extra":1})",
                   kFull},
        DecodeCase{"null is absent",
                   R"({"openUrl":null,"userAgent":null,"closeWindow":null,"reloadAfterCloseWindow":null})",
                   NewWindowConfig{}},
        DecodeCase{"null pattern is absent", R"({"closeWindow":[{"regex":null}]})",
                   NewWindowConfig{.closeWindow = std::vector<CloseWindow>{{}}}},
        DecodeCase{"empty user agent is kept", R"({"userAgent":""})", NewWindowConfig{.userAgent = ""}},
        DecodeCase{"reload flag as text spoils the request",
                   R"({"openUrl":"https://a.test","reloadAfterCloseWindow":"true"})", std::nullopt},
        DecodeCase{"reload flag as number", R"({"openUrl":"https://a.test","reloadAfterCloseWindow":1})", std::nullopt},
        DecodeCase{"address as number", R"({"openUrl":5})", std::nullopt},
        DecodeCase{"rule as bare text", R"({"openUrl":"https://a.test","closeWindow":["done"]})", std::nullopt},
        DecodeCase{"rule list as object", R"({"closeWindow":{"regex":"done"}})", std::nullopt},
        DecodeCase{"pattern as number", R"({"closeWindow":[{"regex":3}]})", std::nullopt},
        DecodeCase{"null rule", R"({"closeWindow":[null]})", std::nullopt},
        DecodeCase{"keys are case-sensitive", R"({"OpenUrl":"https://a.test","openURL":"https://b.test"})",
                   NewWindowConfig{}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::to_string(info.index); });

// The request is the page's text: one nested past the bound is refused whole,
// with one console line, before anything is built from it; at the bound it
// decodes as any other.
TEST(NewWindowRequestDepth, DeeperThanTheBoundIsRefusedWithOneLine) {
    platform::headless::HeadlessPlatform platform;
    // The outer object counts as one level, so depth - 1 arrays are added inside it. A depth of 3
    // gives "extra":[[]].
    const auto nested = [](std::size_t depth) {
        return R"({"openUrl":"https://a.test","extra":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
               "}";
    };
    EXPECT_EQ(getNewWindowConfig(nested(platform::kMaxJsonDepth)), NewWindowConfig{.openUrl = "https://a.test"});
    EXPECT_TRUE(platform.console->lines().empty());
    // One level past the bound checks the exact limit, and 200000 checks that very deep text is
    // refused in the same way.
    for (std::size_t depth : {platform::kMaxJsonDepth + 1, std::size_t{200000}}) {
        // Cleared for each depth, so that the comparison below proves one line per refused
        // request.
        platform.console->clear();
        EXPECT_EQ(getNewWindowConfig(nested(depth)), std::nullopt) << depth;
        EXPECT_EQ(platform.console->lines(),
                  std::vector<std::string>{"openNewWindow: dropped a window request nested deeper than 256 levels"});
    }
}

}  // namespace
}  // namespace twk::app
