/*
 * Checks the decoding of an offer card from JSON text into a record whose fields are optional. The
 * result is a whole record or none: missing keys, null values and unknown keys are accepted, while
 * a wrong type or an unlisted text in a known field rejects everything. Tables of accepted and
 * rejected texts fix that border, and another test covers the limits on length and nesting. The
 * last test ties the enumerators to the texts they are read from.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "TarnwickScreens/OfferCard/OfferCardConfig.h"

using namespace twk::app;

namespace {

// Fills each field that the first test checks. The action and its button have different URLs, so a
// decoder that mixed them up would be noticed.
const char* kFull = R"({
  "id": "spring",
  "action": {"url": "https://shop.example/sale",
             "button": {"url": "https://ignored.example", "text": "Shop now", "textColor": "#FFFFFF", "bgColor": "#FF0000"}},
  "card": {"size": "SMALL", "position": "RIGHT", "bgColor": "#222222",
           "content": {"type": "VIDEO", "url": "https://cdn.example/clip.webm"}},
  "schedule": {"duration": 2, "unit": "hours"}
})";

TEST(OfferCardConfig, AFullDescriptionDecodesEveryField) {
    const auto config = getOfferCardConfig(std::string(kFull));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->id, "spring");
    // Stops the test if a nested part is absent, since the lines below dereference both levels.
    ASSERT_TRUE(config->action && config->action->button);
    EXPECT_EQ(config->action->url, "https://shop.example/sale");
    EXPECT_EQ(config->action->button->url, "https://ignored.example");
    EXPECT_EQ(config->action->button->text, "Shop now");
    EXPECT_EQ(config->action->button->textColor, "#FFFFFF");
    EXPECT_EQ(config->action->button->bgColor, "#FF0000");
    ASSERT_TRUE(config->card && config->card->content);
    EXPECT_EQ(config->card->size, OfferCardSize::small);
    EXPECT_EQ(config->card->position, OfferCardPosition::right);
    EXPECT_EQ(config->card->bgColor, "#222222");
    EXPECT_EQ(config->card->content->type, OfferCardContentType::video);
    EXPECT_EQ(config->card->content->url, "https://cdn.example/clip.webm");
    ASSERT_TRUE(config->schedule);
    EXPECT_EQ(config->schedule->duration, 2);
    // The unit is kept as plain text and not checked against a list; the accepted texts include
    // "weeks" as well.
    EXPECT_EQ(config->schedule->unit, "hours");
    EXPECT_EQ(getOfferCardConfig(std::string(kFull)), config) << "the same text gives the same record";
}

// Texts that decode, with the record each must give.
TEST(OfferCardConfig, AcceptedTexts) {
    // What an empty object decodes to: a record with each field absent, which is not the same as
    // no record.
    const OfferCardConfig empty{};
    struct Case {
        const char* text;
        // Fields left out of the initialiser are expected to be absent. An absent card and a card
        // with nothing in it are different results: null gives the first, {} the second.
        OfferCardConfig expected;
    };
    // Keys are compared with case, so "Card" and "ID" are unknown and their wrong values do no
    // harm. A duration may be written as a fraction or with an exponent if its value is whole: 2.0
    // gives 2 and 1e3 gives 1000. Both ends of the signed 64-bit range are accepted, as are zero
    // and negative numbers. Colors and URLs are not checked for form.
    const std::vector<Case> cases = {
        {"{}", empty},
        {R"({"unknown": [1, {"deep": true}], "Card": {"size": "nope"}, "ID": 5})", empty},
        {R"({"id": null, "action": null, "card": null, "schedule": null})", empty},
        {R"({"card": {}})", {.card = CardConfig{}}},
        {R"({"card": {"size": null, "position": null, "bgColor": null, "content": null, "extra": 1}})",
         {.card = CardConfig{}}},
        {R"({"id": ""})", {.id = ""}},
        {R"({"schedule": {"duration": 0, "unit": "weeks"}})", {.schedule = OfferSchedule{0, "weeks"}}},
        {R"({"schedule": {"duration": -3}})", {.schedule = OfferSchedule{-3, std::nullopt}}},
        {R"({"schedule": {"duration": 2.0}})", {.schedule = OfferSchedule{2, std::nullopt}}},
        {R"({"schedule": {"duration": 1e3}})", {.schedule = OfferSchedule{1000, std::nullopt}}},
        {R"({"schedule": {"duration": 9223372036854775807}})",
         {.schedule = OfferSchedule{9223372036854775807LL, std::nullopt}}},
        {R"({"schedule": {"duration": -9223372036854775808}})",
         {.schedule = OfferSchedule{std::numeric_limits<std::int64_t>::min(), std::nullopt}}},
        {R"({"card": {"size": "FULL_WIDTH", "position": "LEFT"}})",
         {.card = CardConfig{OfferCardSize::fullWidth, OfferCardPosition::left, std::nullopt, std::nullopt}}},
        {R"({"card": {"size": "FULL_SCREEN", "content": {"type": "IMAGE"}}})",
         {.card = CardConfig{OfferCardSize::fullScreen, std::nullopt, std::nullopt,
                             OfferCardContent{OfferCardContentType::image, std::nullopt}}}},
        {R"({"action": {"button": {}}})", {.action = OfferCardAction{std::nullopt, OfferCardActionButton{}}}},
        {R"({"card": {"bgColor": "not a colour"}, "action": {"url": ""}})",
         {.action = OfferCardAction{"", std::nullopt},
          .card = CardConfig{std::nullopt, std::nullopt, "not a colour", std::nullopt}}},
        {" \n{\"id\":\"x\"}\t", {.id = "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto config = getOfferCardConfig(std::string(c.text));
        // Ends the test at the first text that does not decode, because the next line dereferences
        // the record; the trace names that text.
        ASSERT_TRUE(config);
        EXPECT_EQ(*config, c.expected);
    }
}

// Texts that give no record at all: one wrong value anywhere rejects the whole card.
TEST(OfferCardConfig, RejectedTexts) {
    // The groups are: broken JSON, a top level that is no object, wrong types, enumerated texts
    // that differ in case or by a trailing blank, and durations that are no whole 64-bit number.
    // 9223372036854775808 is one more than the largest accepted value, and 2.5 is refused instead
    // of rounded. The last text holds the byte 0xff, which cannot occur in UTF-8.
    const std::vector<std::string> cases = {
        "",
        " ",
        "not json",
        "{",
        R"({"id": "a",})",
        "[]",
        R"(["id"])",
        R"("text")",
        "42",
        "null",
        "true",
        R"({"id": 7})",
        R"({"id": true})",
        R"({"action": "https://x"})",
        R"({"action": []})",
        R"({"card": "SMALL"})",
        R"({"schedule": 1})",
        R"({"card": {"size": "small"}})",
        R"({"card": {"size": "MEDIUM"}})",
        R"({"card": {"size": "SMALL "}})",
        R"({"card": {"size": ""}})",
        R"({"card": {"position": "RIGHT "}})",
        R"({"card": {"position": "CENTER"}})",
        R"({"card": {"content": {"type": "Video"}}})",
        R"({"card": {"content": {"type": "IMAGE "}}})",
        R"({"card": {"content": {"url": 5}}})",
        R"({"card": {"bgColor": 1193046}})",
        R"({"schedule": {"duration": "2"}})",
        R"({"schedule": {"duration": 2.5}})",
        R"({"schedule": {"duration": true}})",
        R"({"schedule": {"duration": 9223372036854775808}})",
        R"({"schedule": {"duration": 1e19}})",
        R"({"schedule": {"duration": -1e19}})",
        R"({"schedule": {"unit": 3}})",
        R"({"action": {"button": {"url": 5}}})",
        R"({"action": {"button": {"text": ["Buy"]}}})",
        R"({"action": {"button": {"textColor": false}}})",
        R"({"id": "ok", "card": {"size": "SMALL", "content": {"type": "VIDEO", "url": "https://x"}}, "schedule": {"duration": 1.5, "unit": "days"}})",
        "{\"id\": \"\xff\"}",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(getOfferCardConfig(text));
    }
    EXPECT_FALSE(getOfferCardConfig(std::nullopt)) << "no text, no record";
}

// Both limits are tested with valid JSON under the unknown key "pad", which is otherwise ignored,
// so only size or depth can be the cause of a refusal.
TEST(OfferCardConfig, InputPastItsBoundsIsRefusedBeforeParsing) {
    // A long but harmless text just under the bound still decodes.
    const std::string filler(kMaxOfferCardTextBytes - 40, 'a');
    // The text around the filler takes 22 bytes, so the whole is 18 below the limit. The 100 more
    // in the next check put it 82 above.
    EXPECT_TRUE(getOfferCardConfig(R"({"id": "x", "pad": ")" + filler + "\"}"));
    EXPECT_FALSE(getOfferCardConfig(R"({"id": "x", "pad": ")" + filler + std::string(100, 'a') + "\"}"));

    // One array more than the depth limit, inside the outer object. The brackets are closed again
    // and the object is completed below, so the text is well formed.
    std::string deep = R"({"id": "x", "pad": )";
    for (std::size_t i = 0; i < kMaxOfferCardDepth + 1; ++i) deep += "[";
    for (std::size_t i = 0; i < kMaxOfferCardDepth + 1; ++i) deep += "]";
    EXPECT_FALSE(getOfferCardConfig(deep + "}"));
}

// Writing an enumerator as text and reading it back must give the same one, so a text changed on
// one side alone is noticed here.
TEST(OfferCardConfig, RawTextsRoundTrip) {
    for (auto v : {OfferCardSize::fullScreen, OfferCardSize::fullWidth, OfferCardSize::small})
        EXPECT_EQ(offerCardSizeFromRaw(rawValue(v)), v);
    for (auto v : {OfferCardPosition::left, OfferCardPosition::right})
        EXPECT_EQ(offerCardPositionFromRaw(rawValue(v)), v);
    for (auto v : {OfferCardContentType::video, OfferCardContentType::image})
        EXPECT_EQ(offerCardContentTypeFromRaw(rawValue(v)), v);
    // The lookup is exact: the accepted text is SMALL, and another case gives no value instead of
    // a default.
    EXPECT_FALSE(offerCardSizeFromRaw("Small"));
}

}  // namespace
