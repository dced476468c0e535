/*
 * Checks both directions of the clipboard bridge against the fixture's pasteboard. A read is
 * judged by the replies the page receives, a write by what the pasteboard holds afterwards.
 */
#include <gtest/gtest.h>

#include "ClipBoard.h"
#include "app/support/AppFixture.h"

using namespace twk::app;
using nlohmann::json;
using twk::app::testing::AppFixture;

// The reply is JSON: the page gets the text exactly as it was copied, with
// its quotes, backslashes and line breaks.
TEST(GetClipBoardData, RepliesTheTextAsItIsEvenWhenEmptyAndNothingWithoutText) {
    struct Case {
        std::optional<std::string> text;
        bool holdsImage;
        std::vector<json> replies;
    };
    // Text and image flag are set separately, so the last two rows differ only in the flag:
    // without text the list of replies stays empty, image or not.
    const std::vector<Case> cases = {
        {"hello", false, {{{"type", "CLIPBOARD_CONTENT"}, {"value", "hello"}}}},
        {"", false, {{{"type", "CLIPBOARD_CONTENT"}, {"value", ""}}}},
        {"it's \"quoted\"\nline2", false, {{{"type", "CLIPBOARD_CONTENT"}, {"value", "it's \"quoted\"\nline2"}}}},
        {R"(C:\path\n)", false, {{{"type", "CLIPBOARD_CONTENT"}, {"value", R"(C:\path\n)"}}}},
        {std::nullopt, true, {}},
        {std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        AppFixture f;
        f.platform.pasteboard->text = c.text;
        f.platform.pasteboard->holdsImage = c.holdsImage;
        getClipBoardData();
        EXPECT_EQ(f.replies(), c.replies) << c.text.value_or("<none>");
    }
}

TEST(SetClipBoardData, ReplacesThePasteboardText) {
    AppFixture f;
    // The flag starts as true so that the last check proves the write cleared it; starting from
    // false, that check would pass whatever the write did.
    f.platform.pasteboard->holdsImage = true;
    setClipBoardData("new text");
    EXPECT_EQ(f.platform.pasteboard->string(), "new text");
    EXPECT_FALSE(f.platform.pasteboard->holdsImage);
}
