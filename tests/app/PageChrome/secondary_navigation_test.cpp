/*
 * Checks the secondary navigation bar and the sheet that shows its full menu, on two levels. Plain
 * functions for cut labels, colours, padding, column counts, file names and initials are compared
 * with literal tables. The views are then built from a menu, mounted in a headless host and
 * inspected through accessibility ids, visible text and modifiers. Taps go through the views'
 * callbacks into a vector owned by the fixture, so both the entry reported and the order of taps
 * can be compared. Several view expectations rest on the plain rules, so a changed rule usually
 * needs its table and the view tests changed together.
 */
#include <optional>
#include <string>
#include <vector>

#include "TarnwickScreens/SecondaryNavigation/SecBottomNavExpandedView.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "Utils/PageChromeHelpers.h"
#include "app/PageChrome/PageChromeFixture.h"
#include "platform/values/Color.h"
#include "ui/Accessibility.h"

namespace twk::app::testing {
namespace {

// Fills the fields by position, so the argument order has to follow the struct: label, url, file
// name.
core::SecondaryFooterMenuItem item(std::optional<std::string> label, std::optional<std::string> url = std::nullopt,
                                   std::optional<std::string> fileName = std::nullopt) {
    return {std::move(label), std::move(url), std::move(fileName)};
}

// Sets the entries alone; colours and bottom margin keep their defaults unless a test assigns
// them.
core::SecondaryFooterMenu menuOf(std::vector<std::optional<core::SecondaryFooterMenuItem>> items) {
    core::SecondaryFooterMenu menu;
    menu.items = std::move(items);
    return menu;
}

// A label is cut to eleven characters plus "..." only when the screen is portrait and the menu has
// more than two entries. "Collections13" has thirteen characters and becomes "Collections...";
// "Elevenchars" has exactly eleven and stays whole.
TEST(SecondaryBarRules, LabelsAreCutByCharactersOnNarrowScreensWithMoreThanTwoEntries) {
    struct Case {
        std::size_t count;
        std::optional<std::string> label;
        bool portrait;
        std::string expected;
    };
    const std::string thirteen = "Collections13";
    // Eleven "e" with a combining acute accent, then two more letters.
    std::string accented;
    // Each round adds one visible character made of two code points and three bytes. Cutting by
    // bytes or code points would stop too early or tear an accent from its letter; the expected
    // result keeps all eleven.
    for (int i = 0; i < 11; ++i) accented += "e\xCC\x81";
    // In the last row the joined emoji counts as one character, so ten of the eleven letters "a"
    // fit after it.
    for (const auto& c : std::vector<Case>{
             {3, thirteen, true, "Collections..."},
             {3, thirteen, false, thirteen},
             {2, thirteen, true, thirteen},
             {5, "Elevenchars", true, "Elevenchars"},
             {3, std::nullopt, true, ""},
             {3, accented + "xy", true, accented + "..."},
             {3, "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" + std::string(11, 'a'),
              true,
              "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" + std::string(10, 'a') +
                  "..."},
         })
        EXPECT_EQ(truncatedLabel(c.count, item(c.label), c.portrait), c.expected) << c.label.value_or("<none>");
    // An absent entry gives the same empty text as an entry without a label.
    EXPECT_EQ(truncatedLabel(3, std::nullopt, true), "");
}

TEST(SecondaryBarRules, ColoursBottomPaddingAndChevron) {
    // The chevron is drawn on the expand disc, not on the bar: without a
    // label colour of the menu's it is picked against the disc by the labels'
    // rule. The disc (and the separators) is the bar lightened, or darkened
    // where the bar is as bright as a colour gets.
    struct Case {
        // The accent keeps the bar's hue and saturation and raises its brightness, the largest
        // component, by 0.2, up to 1. For #1A237E the largest goes from 0.494 to 0.694 and the
        // others grow in proportion, 0.102 to 0.143. A bar already at 1 drops to 0.8 instead. A
        // menu without a bar colour has the fixed grey 0.2.
        std::optional<std::string> bg, text;
        std::vector<double> bar, label, accent, chevron;
    };
    // Components are red, green, blue and alpha to three decimals: DC is 220, and 220 / 255 gives
    // 0.863.
    const std::vector<double> grey{0.863, 0.867, 0.875, 1}, black{0, 0, 0, 1}, white{1, 1, 1, 1};
    for (const auto& c : std::vector<Case>{
             {{}, {}, {0.165, 0.18, 0.216, 1}, grey, {0.2, 0.2, 0.2, 1}, grey},
             {"#FFFFFF", "#000000", white, black, {0.8, 0.8, 0.8, 1}, black},
             {"#800000", {}, {0.502, 0, 0, 1}, grey, {0.702, 0, 0, 1}, grey},
             // Labels the menu does not colour read on its bar: DCDDDF on white
             // (1.4:1) or on mid grey (3.3:1) gives way to black (21:1, 4.7:1).
             {"#FFFFFF", {}, white, black, {0.8, 0.8, 0.8, 1}, black},
             {"#777777", {}, {0.467, 0.467, 0.467, 1}, black, {0.667, 0.667, 0.667, 1}, black},
             {"#1A237E", {}, {0.102, 0.137, 0.494, 1}, grey, {0.143, 0.193, 0.694, 1}, grey},
             // Mid-tones where neither black nor DCDDDF reaches 4.5:1 on the
             // bar (4.22 and 3.66; 4.06 and 3.81): white does (4.98; 5.17).
             {"#D32F2F", {}, {0.827, 0.184, 0.184, 1}, white, {1, 0.223, 0.223, 1}, black},
             {"#6D6D6D", {}, {0.427, 0.427, 0.427, 1}, white, {0.627, 0.627, 0.627, 1}, black},
             // DCDDDF reads on the bar but not on the lighter disc (2.47:1,
             // 3.24:1): black does; on a blue disc neither black (4.49:1) nor
             // DCDDDF does, white (4.68:1) does.
             {"#595959", {}, {0.349, 0.349, 0.349, 1}, grey, {0.549, 0.549, 0.549, 1}, black},
             {"#B71C1C", {}, {0.718, 0.11, 0.11, 1}, grey, {0.918, 0.14, 0.14, 1}, black},
             {"#3F51B5", {}, {0.247, 0.318, 0.71, 1}, grey, {0.317, 0.407, 0.91, 1}, white},
             // Lightening changes nothing on these: the disc and separators
             // are darker than the bar instead.
             {"#FFFF00", {}, {1, 1, 0, 1}, black, {0.8, 0.8, 0, 1}, black},
             {"#00FF00", {}, {0, 1, 0, 1}, black, {0, 0.8, 0, 1}, black},
             // A label colour the menu names is kept, though it reads badly,
             // on the bar and on the disc.
             {"#FFFFFF", "#DCDDDF", white, grey, {0.8, 0.8, 0.8, 1}, grey},
         }) {
        SCOPED_TRACE(c.bg.value_or("<none>") + " / " + c.text.value_or("<none>"));
        core::SecondaryFooterMenu menu;
        menu.bgColor = c.bg;
        menu.textColor = c.text;
        const auto colors = secondaryBarColors(menu);
        EXPECT_EQ(rgba(colors.bar), c.bar);
        EXPECT_EQ(rgba(colors.label), c.label);
        EXPECT_EQ(rgba(colors.accent), c.accent);
        EXPECT_EQ(rgba(colors.chevron), c.chevron);
        // A ratio of 1 would mean equal luminance, so this asks for some visible difference for
        // every row, including those where the accent is darker.
        EXPECT_GT(platform::contrastRatio(colors.accent, colors.bar), 1.05) << "the disc and separators vanish";
        // Colours named by the menu are exempt, because they are kept even when they read badly.
        if (!c.text) {
            EXPECT_GE(platform::contrastRatio(colors.label, colors.bar), 4.5);
            // Measured against the disc, since that is what lies behind the chevron.
            EXPECT_GE(platform::contrastRatio(colors.chevron, colors.accent), 4.5);
        }
    }

    // The padding is 20 plus the margin divided by the screen scale, and not less than 0. A margin
    // of 60 at scale 3 gives 20 + 20 = 40; -300 gives 20 - 100, which becomes 0. A scale of 0 or
    // NaN cannot be divided by and counts as 1, so 30 gives 50.
    struct Padding {
        std::optional<std::int64_t> margin;
        double scale, expected;
    };
    for (const auto& c : std::vector<Padding>{
             {std::nullopt, 3, 20}, {60, 3, 40}, {-60, 3, 0}, {-300, 3, 0}, {30, 0, 50}, {30, std::nan(""), 50}})
        EXPECT_EQ(secondaryBarBottomPadding(c.margin, c.scale), c.expected) << c.margin.value_or(0) << "@" << c.scale;

    // Two strokes start from a shared tip at (10, 8), two above the centre of the 20 by 20 box,
    // and end four to either side and four lower. With y growing downwards the chevron points up.
    EXPECT_EQ(chevronPath(0, 0, 20, 20), (std::vector<Segment>{{{10, 8}, {6, 12}}, {{10, 8}, {14, 12}}}));
}

// Mounts the bar with callbacks that record taps in events.
class SecondaryBar : public PageChromeTest {
protected:
    // The callbacks hold this fixture's pointer, so the node must not be used after the test ends.
    // The item callback dereferences the label, so only entries that have one may be tapped.
    ui::Node bar(core::SecondaryFooterMenu menu, double width = 390, std::optional<std::string> url = std::nullopt) {
        return SecondaryBottomNavBar(
            {.data = std::move(menu),
             .currentUrl = ui::Binding<std::optional<std::string>>::constant(std::move(url)),
             .screenWidth = width,
             .onItemClick = [this](const core::SecondaryFooterMenuItem& i) { events.push_back(*i.label); },
             .onExpandIconClick = [this] { events.push_back("expand"); }});
    }
    // The row's elements in order: "L:<label>", "|" for a separator, "^" for the expand button.
    static std::vector<std::string> row(const ui::HeadlessHost& host) {
        // Turns the node tree into a flat list, so that order, separators and the button are
        // compared at once. Ids are tested in turn, and the item test accepts any id that begins
        // with "secondaryItem-"; other nodes are ignored.
        std::vector<std::string> out;
        const auto& pill = host.find(ui::byId(kSecondaryBarPillId));
        ui::forEachNode(pill, [&](const ui::Node& n, const auto&) {
            if (n.accessibilityId() == kSeparatorId) out.push_back("|");
            else if (n.accessibilityId() == kExpandButtonId) out.push_back("^");
            else if (n.accessibilityId().rfind("secondaryItem-", 0) == 0) out.push_back("L:" + n.text());
            return true;
        });
        return out;
    }
    // Item labels and "expand" share one list, which also captures the order between the two kinds
    // of tap.
    std::vector<std::string> events;
};

TEST_F(SecondaryBar, ShowsTheFirstThreeEntriesWithSeparatorsAndTheExpandButton) {
    struct Case {
        const char* name;
        std::vector<std::optional<core::SecondaryFooterMenuItem>> items;
        std::vector<std::string> expected;
    };
    // Separators go by position and not by what is drawn: an entry that is absent or has no label
    // shows nothing, yet the separator after it stays. The fourth entry brings the button, and
    // with it a separator after the third.
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"one", {item("A")}, {"L:A"}},
        {"three", {item("A"), item("B"), item("C")}, {"L:A", "|", "L:B", "|", "L:C"}},
        {"four", {item("A"), item("B"), item("C"), item("D")}, {"L:A", "|", "L:B", "|", "L:C", "|", "^"}},
        {"first without label", {item(std::nullopt), item("B"), item("C")}, {"|", "L:B", "|", "L:C"}},
        {"absent entry", {std::nullopt, item("B")}, {"|", "L:B"}},
    };
    for (const auto& c : cases) {
        // A fresh host for each row keeps one menu's nodes out of the next.
        ui::HeadlessHost host(p, bar(menuOf(c.items)));
        EXPECT_EQ(row(host), c.expected) << c.name;
    }
}

TEST_F(SecondaryBar, GeometryBoldCurrentEntryAndTaps) {
    // Set before the bar is built, as the bottom padding depends on it: a margin of 60 at scale 3
    // adds 20 to the base of 20, which is the closing "pad 40" below.
    p.windows->scale = 3;
    auto menu = menuOf({item("Home", "https://site.test/"), item("Shop", "https://site.test/shop/"),
                        item("A label too long", "https://site.test/x"), item("Hidden", "https://site.test/h")});
    menu.bottomMargin = 60;
    ui::HeadlessHost host(p, bar(menu, 390, "https://www.site.test/shop"));

    const auto& pill = host.find(ui::byId(kSecondaryBarPillId));
    std::vector<std::string> layout;
    // Modifiers are collected in the order they were applied. That order is part of the result,
    // since a padding placed before or after a clip or frame gives a different shape.
    for (const auto& m : pill.modifiers()) {
        if (const auto* f = std::get_if<ui::Frame>(&m)) layout.push_back("frame h" + std::to_string(int(*f->height)));
        if (const auto* pad = std::get_if<ui::Padding>(&m))
            layout.push_back("pad " + std::to_string(int(*pad->length)));
        if (const auto* clip = std::get_if<ui::ClipShape>(&m))
            layout.push_back("clip r" + std::to_string(int(clip->shape.cornerRadius)));
    }
    // The 10 lies inside the clip and the 3 and 40 outside it, so only the first padding belongs
    // to the rounded area.
    EXPECT_EQ(layout, (std::vector<std::string>{"frame h38", "pad 10", "clip r20", "frame h40", "pad 3", "pad 40"}));

    EXPECT_EQ(host.find(ui::byText("Shop")).modifier<ui::Font>()->weight, ui::FontWeight::bold);
    // Home is on the same site as the current page but has another path, so it must not turn bold
    // as well.
    EXPECT_EQ(host.find(ui::byText("Home")).modifier<ui::Font>()->weight, ui::FontWeight::regular);
    EXPECT_EQ(host.find(ui::byText("Home")).modifier<ui::Font>()->size, 16);
    // Four entries on a portrait width bring the cutting rule into play: "A label too" is exactly
    // eleven characters. The fourth entry is not drawn in the bar.
    EXPECT_TRUE(host.exists(ui::byText("A label too...")));
    EXPECT_FALSE(host.exists(ui::byText("Hidden")));
    const auto& separator = host.find(ui::byId(kSeparatorId));
    EXPECT_EQ(separator.modifier<ui::Frame>()->width, 1.5);
    EXPECT_EQ(separator.modifier<ui::Frame>()->height, 15);

    // The chevron is read as what it opens; a cut label by its whole text.
    EXPECT_EQ(ui::accessibleName(host.find(ui::byId(kExpandButtonId))), "Show all menu items");
    EXPECT_EQ(ui::accessibleName(host.find(ui::byText("A label too..."))), "A label too long");

    host.tap(ui::byText("Shop"));
    host.tap(ui::byId(kExpandButtonId));
    // The callback receives the entry itself, and the list shows that each tap was reported once
    // and in order.
    EXPECT_EQ(events, (std::vector<std::string>{"Shop", "expand"}));
}

// Covers the sheet's plain rules without mounting a view.
TEST(MenuSheetRules, ColumnCountsAndCellColours) {
    struct Case {
        std::size_t n;
        std::size_t portrait, landscape;
    };
    // In the portrait column, multiples of three get 3, other even counts 2 and the remaining odd
    // counts 3; 6 is even but divisible by three, so it gets 3. In the landscape column 3, 5 and 6
    // get 3 and the other non-zero counts 4. No entries give 0, which the sheet itself does not
    // use as it stands.
    for (const auto& c : std::vector<Case>{{0, 0, 0},
                                           {1, 3, 4},
                                           {2, 2, 4},
                                           {3, 3, 3},
                                           {4, 2, 4},
                                           {5, 3, 3},
                                           {6, 3, 3},
                                           {7, 3, 4},
                                           {8, 2, 4},
                                           {10, 2, 4},
                                           {11, 3, 4},
                                           {12, 3, 4}}) {
        // Height comes before width here, so 844, 390 is portrait.
        EXPECT_EQ(menuColumnCount(c.n, 844, 390), c.portrait) << c.n;
        EXPECT_EQ(menuColumnCount(c.n, 390, 844), c.landscape) << c.n;
        // Equal sides are treated as landscape: one entry gives 4 columns, not 3.
        EXPECT_EQ(menuColumnCount(c.n, 500, 500), c.landscape) << "square " << c.n;
    }
    // Seven entries in portrait make three columns, each free to grow from 10 without an upper
    // bound, so they fill the width between them.
    const auto columns = menuColumns(7, 844, 390);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].sizing, ui::GridItem::Sizing::flexible);
    EXPECT_EQ(columns[0].minimum, 10);
    EXPECT_EQ(columns[0].maximum, ui::infinity);
    EXPECT_EQ(columns[0].spacing, 10);

    // A colour the menu names is used as it is, black included. A menu that
    // names no panel colour takes the bar's: panel 2A2E37, cells that
    // darkened by 4, labels DCDDDF unless it names theirs; one that names its
    // panel colour but not its labels' has black labels where black reads
    // (4.5:1) on its cells, else DCDDDF where that reads better, and white
    // where neither reads.
    struct Colours {
        // Cells lower the panel's brightness by 0.04 and scale the other components with it:
        // #1A237E goes from 0.494 to 0.454 and from 0.102 to 0.094. The exact text "#000000" is a
        // special case with cells of grey 0.2; "#000" or a trailing space names the same black but
        // takes the general path and stays black.
        std::optional<std::string> bg, text;
        std::vector<double> panel, cell, label;
    };
    const std::vector<double> black{0, 0, 0, 1}, white{1, 1, 1, 1}, bar{0.165, 0.18, 0.216, 1},
        barCell{0.134, 0.147, 0.176, 1}, barLabel{0.863, 0.867, 0.875, 1};
    for (const auto& c :
         std::vector<Colours>{{"#000000", "#FFFFFF", black, {0.2, 0.2, 0.2, 1}, {1, 1, 1, 1}},
                              {"#000000", "#000000", black, {0.2, 0.2, 0.2, 1}, black},
                              {"#000", {}, black, black, barLabel},
                              {"#000000 ", "#000", black, black, black},
                              {{}, {}, bar, barCell, barLabel},
                              {{}, "#FF0000", bar, barCell, {1, 0, 0, 1}},
                              {"#FFFFFF", "#FF0000", {1, 1, 1, 1}, {0.96, 0.96, 0.96, 1}, {1, 0, 0, 1}},
                              {"#FFFFFF", {}, {1, 1, 1, 1}, {0.96, 0.96, 0.96, 1}, black},
                              {"#1A237E", {}, {0.102, 0.137, 0.494, 1}, {0.094, 0.126, 0.454, 1}, barLabel},
                              // Where neither black nor DCDDDF reaches 4.5:1 on the
                              // cells (4.05 and 3.82; 3.89 and 3.98; 3.48 and 4.43),
                              // white does (5.19; 5.40; 6.03).
                              {"#777777", {}, {0.467, 0.467, 0.467, 1}, {0.427, 0.427, 0.427, 1}, white},
                              {"#D32F2F", {}, {0.827, 0.184, 0.184, 1}, {0.787, 0.175, 0.175, 1}, white},
                              {"#6D6D6D", {}, {0.427, 0.427, 0.427, 1}, {0.387, 0.387, 0.387, 1}, white}}) {
        SCOPED_TRACE(c.bg.value_or("<none>") + " / " + c.text.value_or("<none>"));
        core::SecondaryFooterMenu menu;
        menu.bgColor = c.bg;
        menu.textColor = c.text;
        EXPECT_EQ(rgba(menuSheetColor(menu)), c.panel);
        EXPECT_EQ(rgba(menuCellColors(menu).background), c.cell);
        EXPECT_EQ(rgba(menuCellColors(menu).text), c.label);
        // The contrast promise holds only for label colours that were chosen for the menu; black
        // on grey 0.2 above is kept because the menu asked for it.
        if (!c.text) {
            EXPECT_GE(platform::contrastRatio(menuCellColors(menu).text, menuCellColors(menu).background), 4.5);
        }
    }
    // Takes what follows the last "/". Absent and empty input give nothing, while a path that ends
    // in "/" gives an empty name, which is a different result. A backslash does not separate, and
    // a query stays attached to the name.
    EXPECT_EQ(getFileName(std::nullopt), std::nullopt);
    for (const auto& [in, out] :
         std::vector<std::pair<std::string, std::optional<std::string>>>{{"", std::nullopt},
                                                                         {"a.png", "a.png"},
                                                                         {"x/a.png", "a.png"},
                                                                         {"/a", "a"},
                                                                         {"/", ""},
                                                                         {"x//a", "a"},
                                                                         {"x/", ""},
                                                                         {"x\\a", "x\\a"},
                                                                         {"p/a.png?v=1", "a.png?v=1"}})
        EXPECT_EQ(getFileName(in), out) << in;
    // The initial is the first visible character, not the first byte or code point: the emoji and
    // its skin tone modifier stay together. Leading white space is not trimmed, so " lead" gives a
    // space.
    EXPECT_EQ(menuInitial("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok"), "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    EXPECT_EQ(menuInitial(" lead"), " ");
    EXPECT_EQ(menuInitial(std::nullopt), "");
}

// Mounts the expanded menu and records the label of each entry tapped.
class MenuSheet : public PageChromeTest {
protected:
    // Takes height before width, in the same order as the column functions. The callback keeps a
    // pointer to the fixture, so the node must not outlive the test.
    ui::Node sheet(core::SecondaryFooterMenu menu, double height, double width) {
        return SecBottomNavExpandedView(
            {.screenHeight = height,
             .screenWidth = width,
             .data = std::move(menu),
             .onItemClick = [this](const core::SecondaryFooterMenuItem& i) { taps.push_back(i.label.value_or("")); }});
    }
    // An entry without a label is recorded as an empty string, so tapping one would still leave a
    // trace.
    std::vector<std::string> taps;
};

TEST_F(MenuSheet, GridFrameCellsAndTaps) {
    // Makes the picture available under its bare file name, while the menu refers to it as
    // "pics/star.png"; the folder must be dropped for it to be found. No picture is added for
    // "nothing.png", so that entry falls back to its initial.
    addImage("star.png");
    auto menu = menuOf({item("Star", "https://s.test/1", "pics/star.png"), std::nullopt,
                        item("bell", {}, "nothing.png"), item(std::nullopt)});
    menu.bgColor = "#000000";
    menu.textColor = "#FFFFFF";
    ui::HeadlessHost host(p, sheet(menu, 844, 390));

    const auto& grid = host.find(ui::byId(kMenuSheetGridId));
    // The absent entry counts towards the number of columns, 4 giving 2 where 3 would give 3, but
    // it gets no cell, hence three children.
    EXPECT_EQ(grid.args<ui::GridArgs>().items.size(), 2u) << "4 entries in portrait, one of them absent";
    EXPECT_EQ(grid.children().size(), 3u);
    const auto& scroll = host.find(ui::byId(kMenuSheetScrollId));
    const auto* frame = scroll.modifier<ui::Frame>();
    EXPECT_EQ(frame->maxWidth, 390);
    // In portrait the scroll area lies between 40% and 50% of the screen height, here 337.6 and
    // 422.
    EXPECT_DOUBLE_EQ(*frame->minHeight, 844 * 0.4);
    EXPECT_DOUBLE_EQ(*frame->maxHeight, 844 * 0.5);
    // The last padding on the grid is 0 here and 90 in the landscape test below.
    EXPECT_EQ(grid.all<ui::Padding>().back()->length, 0);

    // A picture for the resource, the initial badge otherwise.
    const auto& star = host.find(ui::byId(menuCellId(0)));
    const auto& picture = host.find(ui::byId(kMenuCellPictureId));
    EXPECT_EQ(picture.args<ui::ImageArgs>().name, "star.png");
    EXPECT_EQ(picture.modifier<ui::Frame>()->width, 30);
    EXPECT_EQ(picture.modifier<ui::ClipShape>()->shape.kind, ui::ShapeKind::circle);
    EXPECT_EQ(star.modifier<ui::Frame>(), nullptr) << "the cell's frame is inside its view";
    // One badge is for "bell", whose picture is not available, and one for the entry without a
    // label, whose initial is empty.
    EXPECT_EQ(host.count(ui::byId(kMenuCellInitialId)), 2u);
    EXPECT_TRUE(host.exists(ui::byText("b")));
    const auto& initial = host.find(ui::byText("b"));
    EXPECT_EQ(initial.modifier<ui::Font>()->size, 17);
    EXPECT_EQ(initial.modifier<ui::Font>()->weight, ui::FontWeight::semibold);
    // The letter has the same grey as the cell background that goes with "#000000", not the white
    // that the menu names for its labels.
    EXPECT_EQ(rgba(initial.modifier<ui::ForegroundColor>()->color), (std::vector<double>{0.2, 0.2, 0.2, 1}));

    host.tap(ui::byText("Star"));
    host.tap(ui::byText("bell"));
    EXPECT_EQ(taps, (std::vector<std::string>{"Star", "bell"}));
}

TEST_F(MenuSheet, SquareAndLandscapeAreasAndAnEmptyMenuStillHaveAColumn) {
    ui::HeadlessHost square(p, sheet(menuOf({item("A")}), 600, 600));
    // One entry on a square screen gets the landscape count of 4.
    EXPECT_EQ(square.find(ui::byId(kMenuSheetGridId)).args<ui::GridArgs>().items.size(), 4u);
    // A square sheet may use the full height of 600, not the half allowed in portrait, yet it has
    // none of the landscape padding.
    EXPECT_EQ(square.find(ui::byId(kMenuSheetScrollId)).modifier<ui::Frame>()->maxHeight, 600);
    EXPECT_EQ(square.find(ui::byId(kMenuSheetGridId)).all<ui::Padding>().back()->length, 0);

    ui::HeadlessHost landscape(p, sheet(menuOf({item("A"), item("B")}), 390, 844));
    EXPECT_EQ(landscape.find(ui::byId(kMenuSheetGridId)).all<ui::Padding>().back()->length, 90);

    // Tries a menu given an empty list and a menu whose entries were not set at all; both must
    // give the same sheet.
    for (auto menu : {menuOf({}), core::SecondaryFooterMenu{}}) {
        ui::HeadlessHost empty(p, sheet(menu, 844, 390));
        const auto& grid = empty.find(ui::byId(kMenuSheetGridId));
        // The column rule answers 0 for no entries, so the sheet has to raise it to 1 for the grid
        // to keep a column.
        EXPECT_EQ(grid.args<ui::GridArgs>().items.size(), 1u);
        EXPECT_TRUE(grid.children().empty());
        // The area keeps its portrait minimum of 337.6 even with nothing in it, so the sheet does
        // not collapse.
        EXPECT_DOUBLE_EQ(*empty.find(ui::byId(kMenuSheetScrollId)).modifier<ui::Frame>()->minHeight, 844 * 0.4);
    }
}

}  // namespace
}  // namespace twk::app::testing
