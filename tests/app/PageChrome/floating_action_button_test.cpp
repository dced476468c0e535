/*
 * Tests the floating button as the user meets it: where it sits, how it looks, what a tap reports
 * and what a screen reader says. The opacity function is checked on its own first; the fixture
 * then renders the button for one configuration entry at a time. Without a matching image resource
 * there is no button, so the tests put files in the resource folder before rendering. The naming
 * test also fills the footer tabs and a menu, since a link that one of them opens borrows its
 * label.
 */
#include <optional>
#include <string>
#include <vector>

#include "TarnwickScreens/Components/FloatingActionButton.h"
#include "app/PageChrome/PageChromeFixture.h"
#include "ui/Accessibility.h"

namespace twk::app::testing {
namespace {

TEST(FabOpacity, ComesFromTheSecondAndThirdOfNineCharacters) {
    struct Case {
        std::optional<std::string> bgColor;
        double expected;
    };
    // The first character is not checked, as "x40FF0000" gives 0x40 / 255 = 64 / 255, but the text
    // must have nine characters and the next two must be hex digits; otherwise the result is 1.
    // Characters are counted as a reader sees them: the last entry has ten code points, yet "e"
    // and its accent count as one. Its literal is split because the hex escape would otherwise
    // swallow the digits after it.
    for (const auto& c : std::vector<Case>{{std::nullopt, 1},
                                           {"#FF0000", 1},
                                           {"#80FF0000", 128 / 255.0},
                                           {"#00FF0000", 0},
                                           {"#FFFF0000", 1},
                                           {"#ffFF0000", 1},
                                           {"#ZZFF0000", 1},
                                           {"FF0000AA", 1},
                                           {"x40FF0000", 64 / 255.0},
                                           {"", 1},
                                           // Nine characters with a two-code-point first one: still the pair after it.
                                           {"e\xCC\x81"
                                            "40FF0000",
                                            64 / 255.0}})
        EXPECT_DOUBLE_EQ(fabOpacity(c.bgColor), c.expected) << c.bgColor.value_or("<none>");
}

class FloatingButton : public PageChromeTest {
protected:
    ui::Node button(core::FABDataItem item) {
        return FloatingActionButton(
            std::move(item), [this](const std::optional<std::string>& url) { taps.push_back(url.value_or("<none>")); });
    }
    static core::FABDataItem entry(std::optional<std::string> fileName) {
        core::FABDataItem item;
        item.fileName = std::move(fileName);
        return item;
    }
    // The row's children: "S" a spacer, "B" the button, "-" nothing.
    static std::string row(const ui::HeadlessHost& host) {
        std::string out;
        for (const auto& child : host.find(ui::byKind(ui::NodeKind::hstack)).children())
            out += child.kind() == ui::NodeKind::spacer ? "S" : child.accessibilityId() == kFabId ? "B" : "-";
        return out;
    }
    std::vector<std::string> taps;
};

TEST_F(FloatingButton, ImageNamesPositionsAndShapes) {
    addImage("fab.png");
    addImage("fab");
    struct Case {
        const char* name;
        std::optional<std::string> fileName;
        std::optional<core::FABPosition> position;
        std::optional<core::FABShape> shape;
        std::string row;  // empty: no view at all
        std::string image;
        double radius;
    };
    using P = core::FABPosition;
    // A name with no matching resource still leaves the row with its spacers, "S-S", while a file
    // name without a usable last piece, such as "//", gives no row. Unlisted positions and shapes
    // act like absent ones: no spacers and a radius of 10. The circular radius of 32.5 is half the
    // 65 point width.
    const std::vector<Case> cases = {
        {"path",
         "icons/fab.png",
         P::left,
         {},
         "-B"
         "S",
         "fab.png",
         10},
        {"name", "fab.png", P::right, core::FABShape::circular, "SB-", "fab.png", 32.5},
        {"trailing slash", "icons/fab/", P::center, {}, "SBS", "fab", 10},
        {"no position", "fab.png", {}, {}, "-B-", "fab.png", 10},
        {"unlisted position and shape", "fab.png", P::unlisted, core::FABShape::unlisted, "-B-", "fab.png", 10},
        {"unknown resource", "icons/none.png", P::center, {}, "S-S", "", 0},
        {"slashes only", "//", P::center, {}, "", "", 0},
        {"empty", "", P::center, {}, "", "", 0},
        {"absent", std::nullopt, P::center, {}, "", "", 0},
    };
    for (const auto& c : cases) {
        auto item = entry(c.fileName);
        item.position = c.position;
        item.shape = c.shape;
        ui::HeadlessHost host(p, button(item));
        if (c.row.empty()) {
            EXPECT_FALSE(host.exists(ui::byKind(ui::NodeKind::hstack))) << c.name;
            continue;
        }
        EXPECT_EQ(row(host), c.row) << c.name;
        // The unknown resource has a row but no button, so there is nothing further to inspect.
        if (c.image.empty()) continue;
        const auto& b = host.find(ui::byId(kFabId));
        EXPECT_EQ(b.args<ui::ImageArgs>().name, c.image) << c.name;
        EXPECT_EQ(b.args<ui::ImageArgs>().contentMode, ui::ContentMode::fit) << c.name << ": fitted, not stretched";
        EXPECT_EQ(b.modifier<ui::Frame>()->width, 65) << c.name;
        EXPECT_EQ(b.modifier<ui::ClipShape>()->shape.cornerRadius, c.radius) << c.name;
        std::vector<double> margins;
        for (const auto* pad : b.all<ui::Padding>()) margins.push_back(*pad->length);
        EXPECT_EQ(margins, (std::vector<double>{15, 15})) << c.name;
    }
}

TEST_F(FloatingButton, BackgroundOpacityAndTap) {
    addImage("fab.png");
    struct Case {
        std::optional<std::string> bgColor;
        std::optional<std::vector<double>> background;  // none: no background
    };
    // With nine characters the opacity comes first: "#80FF0000" is red at 128 / 255, about 0.502.
    // "FF0000AA" has eight, so it is opaque, and its colour matches the last six digits, 0000AA,
    // with blue at 170 / 255, about 0.667. An empty text still paints a background, opaque black,
    // while an absent one paints none.
    for (const auto& c : std::vector<Case>{{std::nullopt, std::nullopt},
                                           {"#FF0000", std::vector<double>{1, 0, 0, 1}},
                                           {"#80FF0000", std::vector<double>{1, 0, 0, 0.502}},
                                           {"FF0000AA", std::vector<double>{0, 0, 0.667, 1}},
                                           {"", std::vector<double>{0, 0, 0, 1}}}) {
        auto item = entry("fab.png");
        item.bgColor = c.bgColor;
        ui::HeadlessHost host(p, button(item));
        const auto* background = host.find(ui::byId(kFabId)).modifier<ui::Background>();
        // A mismatch has to stop the test here, since the block below dereferences the expected
        // value whenever a background was found.
        ASSERT_EQ(background != nullptr, c.background.has_value()) << c.bgColor.value_or("<none>");
        if (background) {
            EXPECT_EQ(rgba(background->content->args<ui::ColorArgs>().color), *c.background)
                << c.bgColor.value_or("<none>");
        }
    }

    auto item = entry("fab.png");
    ui::HeadlessHost withoutUrl(p, button(item));
    withoutUrl.tap(ui::byId(kFabId));
    // button() takes the item by value, so setting the URL now does not affect the host built
    // above.
    item.url = "https://site.test/help";
    ui::HeadlessHost withUrl(p, button(item));
    withUrl.tap(ui::byId(kFabId));
    EXPECT_EQ(taps, (std::vector<std::string>{"<none>", "https://site.test/help"}));
}

// A screen reader speaks what the button does, never its image's file name.
TEST_F(FloatingButton, IsNamedForWhatItsLinkDoes) {
    // The button exists only if its image does. The file's name is also what a wrong result would
    // speak.
    addImage("download.png");
    core::StickyFooterData tabs;
    // The help tab has no label, so its page falls through to the wording made from the address.
    // The menu below holds an empty entry, which the search for a label has to pass over.
    tabs.tabs = {{"fas fa-house", "https://site.test/", std::string("Home")},
                 {"fas fa-clock", "https://site.test/hours", std::string("Opening hours")},
                 {"fas fa-user", "https://site.test/help", std::nullopt}};
    config().stickyFooter = core::StickyFooter{.enable = true, .data = std::vector{tabs}};
    core::SecondaryFooterMenu menu;
    menu.items = std::vector<std::optional<core::SecondaryFooterMenuItem>>{
        core::SecondaryFooterMenuItem{"Our menu", "https://site.test/menu.html", {}}, std::nullopt};
    config().secondaryFooter =
        core::SecondaryFooter{.menus = std::vector<std::optional<core::SecondaryFooterMenu>>{menu}};
    struct Case {
        std::optional<std::string> url;
        std::string name;
    };
    // For an address in words the last path piece is percent-decoded, loses its extension and
    // query, and has "-" and "_" turned into spaces; "index.html" gives way to the folder before
    // it. The host is added for shop.example, and stands alone when there is no path. Mail and
    // phone links keep the decoded, trimmed recipient or number and drop what follows "?" or ";",
    // with a general phrase if nothing is left. An unknown app link is spoken unchanged.
    for (const auto& c :
         std::vector<Case>{{"twk://download-screen?title=My%20files", "Downloads"},
                           {"twk://notification-screen", "Notifications"},
                           {"twk://vantly-murmel", "Chat"},
                           {"twk://go_back", "Back"},
                           {"twk://unknown", "twk://unknown"},
                           // A web page: the tab or menu item that opens it ...
                           {"https://site.test/hours", "Opening hours"},
                           {"https://www.site.test/hours/", "Opening hours"},
                           {"https://site.test/menu.html", "Our menu"},
                           // ... else its address in words.
                           {"https://site.test/help", "Open help"},
                           {"http://site.test/contact-us.html?x=1", "Open contact us"},
                           {"https://site.test/gift_cards/index.html", "Open gift cards"},
                           {"https://site.test/caf%C3%A9", "Open caf\u00e9"},
                           {"https://site.test/", "Home"},
                           {"https://shop.example/", "Open shop.example"},
                           {"https://shop.example/deals", "Open deals on shop.example"},
                           // A mail or phone link: what it does, in words.
                           {"mailto:a@site.test", "Write to a@site.test"},
                           {"MAILTO:a@site.test,b@site.test?subject=Hi%20there", "Write to a@site.test, b@site.test"},
                           {"mailto:%20Ann%20%3Cann@site.test%3E", "Write to Ann <ann@site.test>"},
                           {"mailto:?subject=Hello", "Write an email"},
                           {"tel:+1-555-0100", "Call +1-555-0100"},
                           {" tel:+44%2020%207946%200000;ext=12 ", "Call +44 20 7946 0000"},
                           {"tel:", "Make a phone call"},
                           {"", ""},
                           {std::nullopt, ""}}) {
        auto item = entry("icons/download.png");
        item.url = c.url;
        ui::HeadlessHost host(p, button(item));
        EXPECT_EQ(ui::accessibleName(host.find(ui::byId(kFabId))), c.name) << c.url.value_or("<none>");
    }
}

}  // namespace
}  // namespace twk::app::testing
