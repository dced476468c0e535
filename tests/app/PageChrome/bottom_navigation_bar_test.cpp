/*
 * Covers the bottom tab bar from its arithmetic up to a tap that reaches the app's link handler.
 * The first two tests call the size and colour functions directly; the fixture then renders the
 * whole bar from one set of five tabs and checks the results in the view tree. The bar reads its
 * current URL through a binding and reports taps by callback, so loading a tapped link is a
 * separate step, which the last test performs itself with a recording web view.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "CommonUIComponents/BottomNavigationBar.h"
#include "Utils/PageChromeHelpers.h"
#include "WebView/MainWebView.h"
#include "WebView/WebViewCoordinator.h"
#include "app/PageChrome/PageChromeFixture.h"
#include "core/TarnwickCore.h"
#include "platform/headless/RecordingWebView.h"

namespace twk::app::testing {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(BottomNavMetrics, HeightsAndTabWidths) {
    struct Height {
        std::optional<bool> bottomSafeArea;
        double inset, expected;
    };
    // A bar kept inside the safe area is 50 points high. Otherwise, and also when the setting is
    // absent, the bottom inset is added, as in 50 + 34 = 84. An inset that is NaN or negative
    // counts as 0, so it cannot shrink the bar below 50.
    for (const auto& c : std::vector<Height>{{true, 34, 50},
                                             {false, 34, 84},
                                             {std::nullopt, 34, 84},
                                             {false, 0, 50},
                                             {false, nan, 50},
                                             {false, -10, 50}})
        EXPECT_EQ(bottomNavBarHeight(c.bottomSafeArea, c.inset), c.expected)
            << c.bottomSafeArea.value_or(false) << " inset " << c.inset;

    struct Width {
        double screenWidth;
        std::size_t tabs;
        double row, tab;
    };
    // The row is as wide as the screen up to 500 points. Within that limit a tab gets its exact
    // share, 390 / 4 = 97.5; beyond it the share of the 500 point row is rounded down, so 501 with
    // three tabs gives 166 and 1024 with seven gives 71. Widths that are NaN, negative or infinite
    // give 0 for both row and tab.
    for (const auto& c : std::vector<Width>{{390, 4, 390, 97.5},
                                            {500, 3, 500, 500.0 / 3},
                                            {501, 3, 500, 166},
                                            {1024, 7, 500, 71},
                                            {0, 2, 0, 0},
                                            {nan, 2, 0, 0},
                                            {-40, 2, 0, 0},
                                            {inf, 3, 0, 0}}) {
        EXPECT_EQ(bottomNavRowWidth(c.screenWidth), c.row) << c.screenWidth;
        EXPECT_DOUBLE_EQ(bottomNavTabWidth(c.screenWidth, c.tabs), c.tab) << c.screenWidth << " / " << c.tabs;
    }
}

TEST(BottomNavColors, OpacityIsReplacedAndThePairsAreIndependent) {
    struct Case {
        const char* name;
        std::optional<std::string> icon, activeIcon, text, activeText;
        std::vector<double> activeIconRgba, inactiveIconRgba, activeTextRgba, inactiveTextRgba;
    };
    // Without an active colour the base colour serves both states, and the inactive one is set to
    // half opacity. With an active colour, the base colour is used unchanged for inactive tabs, so
    // the default black stays at 1 instead of 0.5. An active colour that is present but empty
    // gives black and still switches to this second rule.
    const std::vector<Case> cases = {
        {"defaults", {}, {}, {}, {}, {0, 0, 0, 1}, {0, 0, 0, 0.5}, {0, 0, 0, 1}, {0, 0, 0, 0.5}},
        {"icon colour only", "#FF0000", {}, {}, {}, {1, 0, 0, 1}, {1, 0, 0, 0.5}, {0, 0, 0, 1}, {0, 0, 0, 0.5}},
        {"active icon only", {}, "#00FF00", {}, {}, {0, 1, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0.5}},
        {"active text, no active icon",
         "#0000FF",
         {},
         "#FF0000",
         "#00FF00",
         {0, 0, 1, 1},
         {0, 0, 1, 0.5},
         {0, 1, 0, 1},
         {1, 0, 0, 1}},
        {"empty active icon counts as present",
         "#FF0000",
         "",
         {},
         {},
         {0, 0, 0, 1},
         {1, 0, 0, 1},
         {0, 0, 0, 1},
         {0, 0, 0, 0.5}},
        // Replaced, not multiplied: an alpha of 0x40 becomes 0.5, not 0.125.
        {"translucent base",
         "#FF000040",
         {},
         "#00FF0040",
         {},
         {1, 0, 0, 0.251},
         {1, 0, 0, 0.5},
         {0, 1, 0, 0.251},
         {0, 1, 0, 0.5}},
    };
    for (const auto& c : cases) {
        core::StickyFooterData data;
        data.iconColor = c.icon;
        data.activeIconColor = c.activeIcon;
        data.textColor = c.text;
        data.activeTextColor = c.activeText;
        const auto colors = getBottomNavBarColors(data);
        EXPECT_EQ(rgba(colors.activeIconColor), c.activeIconRgba) << c.name;
        EXPECT_EQ(rgba(colors.inActiveIconColor), c.inactiveIconRgba) << c.name;
        EXPECT_EQ(rgba(colors.activeTextColor), c.activeTextRgba) << c.name;
        EXPECT_EQ(rgba(colors.inActiveTextColor), c.inactiveTextRgba) << c.name;
    }
}

class BottomNavigationBarView : public PageChromeTest {
protected:
    // The tabs are chosen for their icons: a font glyph, an image path, a path with a trailing
    // slash, a bare slash that leaves no name, and a name that is neither glyph nor resource. The
    // third has no label, to test a tab without a caption.
    core::StickyFooterData entry() {
        core::StickyFooterData data;
        data.regEx = ".*";
        data.iconColor = "#FF0000";
        data.tabs = {{"fas fa-home", "https://site.test/", std::string("Home")},
                     {"images/icons/cart.png", "https://site.test/cart", std::string("Cart")},
                     {"account/", "https://www.site.test/account/", std::nullopt},
                     {"/", "https://site.test/none", std::string("None")},
                     {"unknown-glyph", "twk://notification-screen", std::string("Inbox")}};
        return data;
    }
    // The URL is a constant binding, so a test that needs another current page has to build
    // another bar.
    ui::Node bar(std::optional<std::string> url, double width = 390, std::optional<bool> safeArea = true) {
        return BottomNavigationBar(
            {.bottomSafeArea = safeArea,
             .data = entry(),
             .screenWidth = width,
             .currentUrl = ui::Binding<std::optional<std::string>>::constant(std::move(url)),
             .onItemClick = [this](const core::StickyFooterButton& b) { taps.push_back(b.link); }});
    }
    std::vector<std::string> taps;
};

TEST_F(BottomNavigationBarView, DrawsTabsWithIconsCaptionsAndTheActiveTab) {
    addImage("cart.png.png");  // the resource named "cart.png", extension included
    addImage("account.png");
    // The bar below is built with the safe area off, so its height depends on this 34 point inset,
    // which is set before the host renders.
    setKeyWindow(390, 844, 34);
    ui::HeadlessHost host(p, bar("https://site.test/account", 390, false));

    const auto& root = host.find(ui::byId(kBottomNavigationBarId));
    EXPECT_EQ(root.modifier<ui::Frame>()->height, 84) << "50 plus the key window's inset";
    EXPECT_EQ(host.count(ui::where(
                  "tab", [](const ui::Node& n) { return n.accessibilityId().rfind("bottomNavTab-", 0) == 0; })),
              5u);
    // 390 / 5 = 78, with no rounding because the screen is within the 500 point limit.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(*host.find(ui::byId(bottomNavTabId(i))).modifier<ui::Frame>()->width, 78) << i;

    // The icon font's drawing at 25 points in the inactive colour.
    const auto& home = host.find(ui::byId(bottomNavTabId(0))).children().at(0);
    // The source string ends in the colour's hex form: red with an alpha of 80, which is half of
    // 255 rounded up to 128.
    EXPECT_EQ(home.args<ui::ImageArgs>().image->source, "icon:fas fa-home@25#FF000080");
    EXPECT_EQ(home.modifier<ui::Frame>()->width, 25);
    EXPECT_EQ(home.modifier<ui::Frame>()->height, 25);
    // Paths name image resources by their last piece.
    EXPECT_EQ(host.find(ui::byId(bottomNavTabId(1))).children().at(0).args<ui::ImageArgs>().name, "cart.png");
    const auto& account = host.find(ui::byId(bottomNavTabId(2)));
    EXPECT_EQ(account.children().at(0).args<ui::ImageArgs>().name, "account");
    EXPECT_EQ(account.children().at(1).kind(), ui::NodeKind::empty) << "no label, no caption";
    // No image for an icon text it names: its place is kept, a clear 25 x 25
    // box, so that the tab is laid out, clicked and reached as with an icon.
    for (std::size_t i : {3u, 4u}) {
        const auto& blank = host.find(ui::byId(bottomNavTabId(i))).children().at(0);
        EXPECT_EQ(blank.kind(), ui::NodeKind::color) << i;
        EXPECT_EQ(blank.args<ui::ColorArgs>().color.alpha, 0) << i;
        EXPECT_EQ(blank.modifier<ui::Frame>()->width, 25) << i;
        EXPECT_EQ(blank.modifier<ui::Frame>()->height, 25) << i;
    }

    // The account tab is active (www and trailing "/" differ only): full red, bold.
    EXPECT_EQ(rgba(account.children().at(0).modifier<ui::ForegroundColor>()->color), (std::vector<double>{1, 0, 0, 1}));
    const auto& homeCaption = host.find(ui::byText("Home"));
    EXPECT_EQ(homeCaption.modifier<ui::Font>()->weight, ui::FontWeight::regular);
    EXPECT_EQ(homeCaption.modifier<ui::Font>()->size, 15);
    EXPECT_EQ(rgba(homeCaption.modifier<ui::ForegroundColor>()->color), (std::vector<double>{0, 0, 0, 0.5}));
}

TEST_F(BottomNavigationBarView, WideScreensGetWholePointTabsAndSafeAreaBarsStay50High) {
    setKeyWindow(1024, 768, 20);
    // Five tabs share the 500 point row at 100 each, and with a spacing of 0 they fill it exactly.
    // The 20 point inset adds nothing because the bar stays inside the safe area.
    ui::HeadlessHost host(p, bar(std::nullopt, 1024, true));
    EXPECT_EQ(host.find(ui::byId(kBottomNavigationBarId)).modifier<ui::Frame>()->height, 50);
    EXPECT_EQ(host.find(ui::byId(bottomNavTabId(0))).modifier<ui::Frame>()->width, 100);
    const auto& row = host.find(ui::byKind(ui::NodeKind::hstack));
    EXPECT_EQ(row.modifier<ui::Frame>()->width, 500);
    EXPECT_EQ(row.modifier<ui::Frame>()->height, 50);
    EXPECT_EQ(row.args<ui::HStackArgs>().spacing, 0);
}

TEST_F(BottomNavigationBarView, TapsReportTheTabAndItsLinkLoadsThroughTheNavigationPolicy) {
    std::vector<std::string> schemeLinks;
    // The hook and the web view are set up before a link is opened: openChromeLink is given just
    // the link, so it depends on the view stored in TarnwickCore.
    engineHooks().handleTwkScheme = [&](const std::string& url) { schemeLinks.push_back(url); };
    auto coordinator = std::make_shared<WebViewCoordinator>();
    auto web = std::make_shared<platform::headless::RecordingWebView>();
    web->setNavigationDelegate(coordinator);
    core::TarnwickCore::webView = web;

    ui::HeadlessHost host(p, bar("https://site.test/"));
    host.tap(ui::byText("Cart"));
    host.tap(ui::byText("Inbox"));
    // Compared before anything is loaded: a tap hands over the link as configured, the app's own
    // scheme included.
    EXPECT_EQ(taps, (std::vector<std::string>{"https://site.test/cart", "twk://notification-screen"}));

    // What the main screen does with a tapped tab: the shared link loading.
    for (const auto& link : taps) openChromeLink(link);
    ASSERT_EQ(web->loads().size(), 2u);
    EXPECT_EQ(web->loads()[1].url, "twk://notification-screen");
    // The engine asks the navigation policy about each load; the app's scheme reaches its handler.
    for (const auto& request : web->loads())
        web->decidePolicy(platform::headless::RecordingWebView::linkAction(*request.url));
    // Both loads were put to the policy, but the web page's link must not reach the scheme
    // handler.
    EXPECT_EQ(schemeLinks, (std::vector<std::string>{"twk://notification-screen"}));
}

}  // namespace
}  // namespace twk::app::testing
