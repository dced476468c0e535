// The page chrome drawn by the GTK host on a real display (run under xvfb-run:
// the ctest entry labelled e2e). Without a display the test skips.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppServices.h"
#include "CommonUIComponents/BottomNavigationBar.h"
#include "TarnwickScreens/Components/BannerAdView.h"
#include "TarnwickScreens/Components/FloatingActionButton.h"
#include "TarnwickScreens/MainScreen/MainScreen.h"
#include "TarnwickScreens/SecondaryNavigation/SecBottomNavExpandedView.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "WebView/WebViewCoordinator.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkHostFixture.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/PngFixtures.h"
#include "desktop/XInput.h"
#include "platform/Services.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/headless/RecordingWebView.h"
#include "ui/gtk/FontAwesomeIcons.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/HostWidgets.h"

namespace twk::platform::desktop {
namespace {

namespace fs = std::filesystem;

struct PlainBanner {};

TEST(DisplayPageChrome, TabBarMenuBarSheetButtonAndBannerDrawAtTheirSizes) {
    if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
    Services s;
    s.mainQueue = std::make_shared<GLibMainQueue>();
    s.notifications = std::make_shared<NotificationCenter>();
    s.icons = std::make_shared<FontAwesomeIcons>(1.0);
    app::testing::AppServicesScope scope(s);
    const fs::path resources = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
    app::appServices().imageResources = resources;
    core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
    auto banner = std::make_shared<PlainBanner>();
    core::TarnwickCore::bannerAdView = banner;

    core::StickyFooterData tabs;
    tabs.regEx = ".*";
    tabs.tabs = {{"fas fa-home", "https://s.test/", std::string("Home")},
                 {"fas fa-bell", "https://s.test/inbox", std::string("Inbox")},
                 {"images/share.png", "https://s.test/share", std::string("Share")},
                 {"fas fa-user", "https://s.test/me", std::nullopt}};
    core::SecondaryFooterMenu menu;
    menu.items.emplace();
    for (const char* label : {"One", "Two", "Three", "Four", "Five"})
        menu.items->push_back(core::SecondaryFooterMenuItem{label, {}, {}});
    menu.items->at(1)->fileName = "download.png";
    core::FABDataItem fab;
    fab.fileName = "share.png";
    fab.bgColor = "#8043A047";
    fab.shape = core::FABShape::circular;
    const auto url = ui::Binding<std::optional<std::string>>::constant("https://s.test/");

    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 390, 844);
    GtkHostOptions options;
    options.resources = resources;
    options.platformViews[app::kBannerPlatformViewType] = [](const ui::PlatformViewArgs&) {
        return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    };
    auto host = std::make_unique<GtkHost>(
        window,
        ui::VStack(
            {.spacing = 0},
            app::BannerAdView({.url = "https://s.test/", .showBannerAd = ui::Binding<bool>::constant(true)}),
            app::SecBottomNavExpandedView({.screenHeight = 500, .screenWidth = 390, .data = menu}),
            app::FloatingActionButton(fab, {}),
            app::SecondaryBottomNavBar({.data = menu, .currentUrl = url, .screenWidth = 390}),
            app::BottomNavigationBar({.bottomSafeArea = true, .data = tabs, .screenWidth = 390, .currentUrl = url})),
        options);
    gtk_window_present(window);
    ASSERT_TRUE(desktop_test::spinUntil(
        [&] {
            GtkWidget* bar = host->widgetById(app::kBottomNavigationBarId);
            return bar && gtk_widget_get_height(bar) > 0;
        },
        10));

    auto size = [&](const char* id) {
        GtkWidget* w = host->widgetById(id);
        return w ? std::make_pair(gtk_widget_get_width(w), gtk_widget_get_height(w)) : std::make_pair(-1, -1);
    };
    EXPECT_EQ(size(app::kBottomNavigationBarId).second, 50);
    EXPECT_NEAR(size(app::bottomNavTabId(0).c_str()).first, 97.5, 1);
    EXPECT_EQ(size(app::kFabId), std::make_pair(65, 65));
    EXPECT_EQ(size(app::kBannerFrameId), std::make_pair(320, 50));
    EXPECT_GE(size(app::kSecondaryBarPillId).second, 38);
    EXPECT_NE(host->widgetById(app::kExpandButtonId), nullptr);
    EXPECT_NE(host->widgetById(app::kMenuCellPictureId), nullptr);
    EXPECT_GT(size(app::menuCellId(4).c_str()).first, 0) << "the fifth item is in the sheet";

    // The dismiss button comes with its notification.
    s.notifications->post(core::NotificationNames::showBannerDismissBtn);
    EXPECT_TRUE(desktop_test::spinUntil([&] { return size(app::kBannerDismissButtonId).first > 0; }, 5));
    EXPECT_EQ(size(app::kBannerDismissButtonId), std::make_pair(24, 24));

    host.reset();
    gtk_window_destroy(window);
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
    core::TarnwickCore::bannerAdView.reset();
}

// An image twice as wide as high: fitted into the 65-point square, with its
// colour only behind it, a band 65 x 32.5 across the middle.
TEST(DisplayPageChrome, TheFloatingButtonFitsAWideImageWithItsColourOnlyBehindIt) {
    if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
    Services s;
    s.mainQueue = std::make_shared<GLibMainQueue>();
    s.notifications = std::make_shared<NotificationCenter>();
    app::testing::AppServicesScope scope(s);
    desktop_test::TempFolder resources;
    desktop_test::writeFile(resources.path() / "wide.png", desktop_test::solidPng(80, 40, 0, 0, 1));
    app::appServices().imageResources = resources.path();
    core::FABDataItem fab;
    fab.fileName = "icons/wide.png";
    fab.bgColor = "#FF0000";

    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 390, 844);
    GtkHostOptions options;
    options.resources = resources.path();
    auto host = std::make_unique<GtkHost>(window, app::FloatingActionButton(fab, {}), options);
    gtk_window_present(window);
    GtkWidget* button = nullptr;
    ASSERT_TRUE(desktop_test::spinUntil(
        [&] { return (button = host->widgetById(app::kFabId)) && gtk_widget_get_height(button) > 0; }, 10));
    ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window)));

    GtkWidget* colour = desktop_test::findWidget(button, hostwidgets::isShape);
    GtkWidget* picture = desktop_test::findWidget(button, [](GtkWidget* w) { return GTK_IS_PICTURE(w); });
    ASSERT_TRUE(colour && picture);
    for (GtkWidget* w : {colour, picture}) {
        graphene_rect_t r;
        ASSERT_TRUE(gtk_widget_compute_bounds(w, button, &r));
        EXPECT_NEAR(r.origin.x, 0, 1) << G_OBJECT_TYPE_NAME(w);
        EXPECT_NEAR(r.origin.y, 16.25, 1) << G_OBJECT_TYPE_NAME(w);
        EXPECT_NEAR(r.size.width, 65, 1) << G_OBJECT_TYPE_NAME(w);
        EXPECT_NEAR(r.size.height, 32.5, 1) << G_OBJECT_TYPE_NAME(w);
    }
    EXPECT_EQ(gtk_widget_get_width(button), 65);
    EXPECT_EQ(gtk_widget_get_height(button), 65);

    host.reset();
    gtk_window_destroy(window);
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace
}  // namespace twk::platform::desktop

namespace twk::platform::desktop::gtk_host_test {
namespace {

// The menu sheet in the app's default window, 390 x 844: whatever its labels,
// its three columns share the window's width equally and end inside it (10
// points of padding at each side, 10 between columns), and a label too long
// for its cell wraps inside the cell. Read back from the X server's pixels
// too: the cells' colour stops at the padding, short of the window's edge.
TEST_F(DisplayGtkHost, TheMenuSheetsColumnsShareTheWindowWhateverTheirLabels) {
    app::appServices().imageResources = std::filesystem::path(TWK_SOURCE_DIR) / "examples" / "demo";
    struct Case {
        const char* name;
        std::vector<const char*> labels;
    };
    const Case cases[] = {
        {"the demo's five items", {"Start", "Page 2", "Login", "Report", "Downloads"}},
        {"six items", {"Home", "Shop", "Cart", "Hours", "Downloads", "Account"}},
        {"long labels",
         {"Notifications and messages", "Frequently asked questions", "Downloads", "Terms of service", "Contact"}},
        {"one letter each", {"A", "B", "C", "D", "E", "F"}},
    };
    const double width = 390, padding = app::kMenuGridPadding, spacing = app::kMenuGridColumnSpacing;
    const double column = (width - 2 * padding - 2 * spacing) / 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::SecondaryFooterMenu menu;
        menu.bgColor = "#2A2E37";
        menu.textColor = "#DCDDDF";
        menu.items.emplace();
        for (const char* label : c.labels) menu.items->push_back(core::SecondaryFooterMenuItem{label, {}, {}});
        show(app::SecBottomNavExpandedView({.screenHeight = 844, .screenWidth = width, .data = menu}));
        const std::size_t last = c.labels.size() - 1;
        ASSERT_TRUE(spinUntil([&] {
            GtkWidget* w = host_->widgetById(app::menuCellId(last));
            return w && gtk_widget_get_width(w) > 0;
        }));
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window_)));
        EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(window_)), width) << "the sheet widened the window";

        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            SCOPED_TRACE(c.labels[i]);
            GtkWidget* cell = byId(app::menuCellId(i));
            ASSERT_NE(cell, nullptr);
            const graphene_rect_t box = bounds(cell);
            EXPECT_NEAR(box.origin.x, padding + (i % 3) * (column + spacing), 1);
            EXPECT_NEAR(box.size.width, column, 1);
            EXPECT_NEAR(box.size.height, app::kMenuCellHeight, 1);
            // Its label lies inside it, on as many lines as it needs.
            GtkWidget* label = desktop_test::findWidget(
                cell, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && labelText(w) == c.labels[i]; });
            ASSERT_NE(label, nullptr);
            graphene_rect_t text;
            ASSERT_TRUE(gtk_widget_compute_bounds(label, cell, &text));
            EXPECT_GE(text.origin.x, 0);
            EXPECT_LE(text.origin.x + text.size.width, box.size.width + 0.5);
            EXPECT_LE(text.origin.y + text.size.height, box.size.height + 0.5);
            if (std::string(c.labels[i]).size() > 20) {
                EXPECT_GE(pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(label))), 2) << "wrapped";
            }
        }
        // Across the first row, on the screen: the cells' colour ends at the
        // right padding, and the window's last pixels are the page behind.
        const graphene_rect_t first = bounds(byId(app::menuCellId(0)));
        const auto row =
            desktop_test::windowPixelRow(window_, 0, first.origin.y + first.size.height / 2, static_cast<int>(width));
        ASSERT_EQ(row.size(), static_cast<std::size_t>(width));
        const std::uint32_t fill = row[static_cast<std::size_t>(first.origin.x) + 2];
        std::size_t rightmost = 0;
        for (std::size_t x = 0; x < row.size(); ++x)
            if (row[x] == fill) rightmost = x;
        EXPECT_NEAR(static_cast<double>(rightmost), width - padding - 1, 1.5);
        EXPECT_NE(row.back(), fill);

        host_.reset();
        gtk_window_destroy(std::exchange(window_, nullptr));
        drain();
    }
}

// The menu sheet's cells at 390 px, each 50 px high: a label shows its first
// line, is cut at its end with an ellipsis when its lines do not fit (all
// its lines lie inside the cell), and
// shows no letter that is not in it (no hyphen at a break); no GTK warning.
TEST_F(DisplayGtkHost, TheMenuSheetsLabelsKeepTheirFirstLinesAndAddNoLetter) {
    app::appServices().imageResources = std::filesystem::path(TWK_SOURCE_DIR) / "examples" / "demo";
    struct Case {
        const char* label;
        bool cut;  // too long for the cell in any font
    };
    const Case cases[] = {
        {"Downloads", false},
        {"Catalogue", false},
        {"Matcha", false},
        {"Opening hours and holidays", true},
        {"Customer service and returns", true},
        {"Statement_2025_Q4_Heron_Tea_Company_Limited", true},
    };
    const int warnings = desktop_test::loggedWarnings();
    core::SecondaryFooterMenu menu;
    menu.bgColor = "#2A2E37";
    menu.textColor = "#DCDDDF";
    menu.items.emplace();
    for (const auto& c : cases) menu.items->push_back(core::SecondaryFooterMenuItem{c.label, {}, {}});
    show(app::SecBottomNavExpandedView({.screenHeight = 844, .screenWidth = 390, .data = menu}));
    const std::size_t last = std::size(cases) - 1;
    ASSERT_TRUE(spinUntil([&] {
        GtkWidget* w = host_->widgetById(app::menuCellId(last));
        return w && gtk_widget_get_width(w) > 0;
    }));
    ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window_), 3));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        GtkWidget* cell = byId(app::menuCellId(i));
        ASSERT_NE(cell, nullptr);
        GtkWidget* label =
            desktop_test::findWidget(cell, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && labelText(w) == c.label; });
        ASSERT_NE(label, nullptr);
        const auto lines = desktop_test::shownLines(label);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(std::string(c.label).rfind(lines[0].text, 0), 0u) << "its first line first: " << lines[0].text;
        for (const auto& line : lines) EXPECT_EQ(line.added, 0) << "a letter added to " << line.text;
        // Every line shown lies inside the cell.
        graphene_rect_t text;
        ASSERT_TRUE(gtk_widget_compute_bounds(label, cell, &text));
        PangoRectangle logical;
        pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label)), nullptr, &logical);
        int x = 0, y = 0;
        gtk_label_get_layout_offsets(GTK_LABEL(label), &x, &y);
        EXPECT_GE(text.origin.y + y, -0.5);
        EXPECT_LE(text.origin.y + y + logical.height, app::kMenuCellHeight + 0.5);
        if (c.cut) {
            EXPECT_TRUE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label))));
        }
    }
    EXPECT_EQ(desktop_test::loggedWarnings(), warnings);
}

// The main screen's menu sheet as a person opens it: the page's menu bar in a
// 390 x 844 window, a real click on its expand button, the sheet sprung up
// and at rest.
class DisplayMenuSheet : public DisplayGtkHost {
protected:
    void openSheet(core::SecondaryFooterMenu menu) {
        app::appServices().imageResources = std::filesystem::path(TWK_SOURCE_DIR) / "examples" / "demo";
        menu.regex = ".*";
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
        core::TarnwickConfig::sharedConfig->secondaryFooter =
            core::SecondaryFooter{.menus = std::vector<std::optional<core::SecondaryFooterMenu>>{menu}};
        web_ = std::make_shared<headless::RecordingWebView>();
        coordinator_ = std::make_shared<app::WebViewCoordinator>();
        web_->setNavigationDelegate(coordinator_);
        coordinator_->startObserving(*web_);
        core::TarnwickCore::webView = web_;
        web_->commit("https://s.test/", 1.0);
        GtkHostOptions options;
        options.platformViews["WebView"] = [](const ui::PlatformViewArgs&) {
            return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        };
        show(app::MainScreen({.webView = ui::Binding<std::shared_ptr<WebViewPort>>::constant(web_),
                              .coordinator = coordinator_,
                              .appConfig = *core::TarnwickConfig::sharedConfig}),
             {390, 844}, {}, options);
        GtkWidget* expand = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            expand = host_->widgetById(app::kExpandButtonId);
            return expand && gtk_widget_get_mapped(expand) && gtk_widget_get_width(expand) > 0;
        }));
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window_)));
        graphene_rect_t button;
        ASSERT_TRUE(gtk_widget_compute_bounds(expand, GTK_WIDGET(window_), &button));
        ASSERT_TRUE(desktop_test::sendClick(window_, button.origin.x + button.size.width / 2,
                                            button.origin.y + button.size.height / 2, 1));
        const std::string last = app::menuCellId(menu.items->size() - 1);
        ASSERT_TRUE(spinUntil([&] {
            GtkWidget* cell = host_->widgetById(last);
            graphene_rect_t box;
            return cell && gtk_widget_get_mapped(cell) && gtk_widget_compute_bounds(cell, host_->widget(), &box) &&
                   box.origin.y + box.size.height <= 844 && host_->counts().animating == 0;
        })) << "the sheet did not come up";
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window_), 3));
    }
    // The label of the `i`th cell (the initial's disc holds a text too).
    GtkWidget* cellLabel(std::size_t i, const std::string& text) const {
        return desktop_test::findWidget(byId(app::menuCellId(i)),
                                        [&](GtkWidget* w) { return GTK_IS_LABEL(w) && labelText(w) == text; });
    }

    std::shared_ptr<headless::RecordingWebView> web_;
    std::shared_ptr<app::WebViewCoordinator> coordinator_;
};

core::SecondaryFooterMenu nineItems(const std::vector<const char*>& labels) {
    core::SecondaryFooterMenu menu;
    menu.items.emplace();
    for (const char* label : labels)
        menu.items->push_back(core::SecondaryFooterMenuItem{label, std::string("https://s.test/") + label, {}});
    return menu;
}

// Whether two colours (0xRRGGBB) are the same to within `by` in each channel.
bool sameColour(std::uint32_t a, std::uint32_t b, int by = 2) {
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > by) return false;
    return true;
}

// The label's letters on the screen: some pixels in the colour of its
// letters, and at least a third in the colour behind them.
void expectLettersOver(GtkWidget* label, std::uint32_t letters, std::uint32_t behind) {
    ASSERT_NE(label, nullptr);
    const auto box = desktop_test::screenBoxOf(label);
    ASSERT_TRUE(box);
    const auto pixels = desktop_test::screenPixels(*box);
    const auto inLetters =
        std::count_if(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return sameColour(p, letters); });
    const auto inBehind =
        std::count_if(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return sameColour(p, behind); });
    EXPECT_GE(inLetters, 10) << "letters in the label colour";
    EXPECT_GE(inBehind, static_cast<long>(pixels.size() / 3)) << "the colour behind them";
}

// A nine-item sheet read back from the X server's pixels: the panel, every
// cell and every label in the colours the menu names, and where it names
// no panel colour in the menu bar's (panel 2A2E37, cells a shade darker,
// labels DCDDDF unless it names theirs), never black on black. A menu that
// names its panel colour but not its labels' has black labels on cells where
// black reads, DCDDDF on dark ones, white where neither reads.
TEST_F(DisplayMenuSheet, ItsPanelCellsAndLabelsTakeTheMenusColoursOrTheBars) {
    struct Case {
        const char* name;
        std::optional<std::string> bgColor, textColor;
        std::uint32_t panel, cell, label;
    };
    const Case cases[] = {
        {"no colours: the bar's", {}, {}, 0x2A2E37, 0x22252D, 0xDCDDDF},
        {"a label colour only", {}, "#FFD54F", 0x2A2E37, 0x22252D, 0xFFD54F},
        {"black named, black it is", "#000000", "#000000", 0x000000, 0x333333, 0x000000},
        {"a light menu", "#FFFFFF", "#1E2A38", 0xFFFFFF, 0xF5F5F5, 0x1E2A38},
        {"a light menu without a label colour: black labels", "#FFFFFF", {}, 0xFFFFFF, 0xF5F5F5, 0x000000},
        {"a dark menu without a label colour", "#1A237E", {}, 0x1A237E, 0x182074, 0xDCDDDF},
        {"black spelt short, no label colour", "#000", {}, 0x000000, 0x000000, 0xDCDDDF},
        // Mid-tones on whose cells neither black nor DCDDDF reads: white does.
        {"a red menu without a label colour: white labels", "#D32F2F", {}, 0xD32F2F, 0xC92D2D, 0xFFFFFF},
        {"a grey menu without a label colour: white labels", "#6D6D6D", {}, 0x6D6D6D, 0x636363, 0xFFFFFF},
        {"a mid-grey menu without a label colour: white labels", "#777777", {}, 0x777777, 0x6D6D6D, 0xFFFFFF},
    };
    const std::vector<const char*> labels = {"Start",   "Hours",  "Service", "Downloads", "Catalogue",
                                             "Account", "Matcha", "Gifts",   "Contact"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto menu = nineItems(labels);
        menu.bgColor = c.bgColor;
        menu.textColor = c.textColor;
        ASSERT_NO_FATAL_FAILURE(openSheet(menu));
        for (std::size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(labels[i]);
            const graphene_rect_t cell = bounds(byId(app::menuCellId(i)));
            // Across the cell's middle: the panel in the grid's padding or
            // between columns, then the cell's own colour at its edge.
            const auto row = desktop_test::windowPixelRow(window_, 0, cell.origin.y + cell.size.height / 2, 390);
            ASSERT_EQ(row.size(), 390u);
            const auto left = static_cast<std::size_t>(cell.origin.x);
            EXPECT_TRUE(sameColour(row[left - 4], c.panel)) << std::hex << row[left - 4];
            EXPECT_TRUE(sameColour(row[left + 1], c.cell)) << std::hex << row[left + 1];
            // The label's letters, drawn in the label colour over the cell.
            expectLettersOver(cellLabel(i, labels[i]), c.label, c.cell);
        }
        host_.reset();
        gtk_window_destroy(std::exchange(window_, nullptr));
        drain();
    }
}

// The menu bar read back from the X server's pixels: its pill in the menu's
// colour, its labels in the colour the menu names, else in DCDDDF where that
// reads on the pill, else in black or DCDDDF, whichever reads better, else
// in white; the expand button's disc standing out from the pill (lighter, or
// darker on a pill that cannot be lighter) and its chevron in the labels'
// colour where the menu names it, else in one picked so against the disc.
TEST_F(DisplayGtkHost, TheMenuBarsLabelsTakeTheMenusColourOrOneThatReadsOnItsPill) {
    struct Case {
        const char* name;
        std::optional<std::string> bgColor, textColor;
        std::uint32_t pill, label, disc, chevron;
    };
    const Case cases[] = {
        {"no colours", {}, {}, 0x2A2E37, 0xDCDDDF, 0x333333, 0xDCDDDF},
        {"a dark pill", "#1A237E", {}, 0x1A237E, 0xDCDDDF, 0x2531B1, 0xDCDDDF},
        {"a white pill", "#FFFFFF", {}, 0xFFFFFF, 0x000000, 0xCCCCCC, 0x000000},
        {"a mid-grey pill", "#777777", {}, 0x777777, 0x000000, 0xAAAAAA, 0x000000},
        {"a label colour named, kept", "#FFFFFF", "#DCDDDF", 0xFFFFFF, 0xDCDDDF, 0xCCCCCC, 0xDCDDDF},
        {"a red pill: white labels, a black chevron", "#D32F2F", {}, 0xD32F2F, 0xFFFFFF, 0xFF3939, 0x000000},
        {"a grey pill: white labels, a black chevron", "#6D6D6D", {}, 0x6D6D6D, 0xFFFFFF, 0xA0A0A0, 0x000000},
        {"DCDDDF on the pill, not on the disc", "#595959", {}, 0x595959, 0xDCDDDF, 0x8C8C8C, 0x000000},
        {"a blue disc: a white chevron", "#3F51B5", {}, 0x3F51B5, 0xDCDDDF, 0x5168E8, 0xFFFFFF},
        {"a yellow pill: a darker disc", "#FFFF00", {}, 0xFFFF00, 0x000000, 0xCCCC00, 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::SecondaryFooterMenu menu;
        menu.bgColor = c.bgColor;
        menu.textColor = c.textColor;
        menu.items.emplace();
        for (const char* label : {"Home", "Shop", "Cart", "Hours"})
            menu.items->push_back(core::SecondaryFooterMenuItem{label, {}, {}});
        show(app::SecondaryBottomNavBar({.data = menu,
                                         .currentUrl = ui::Binding<std::optional<std::string>>::constant(std::nullopt),
                                         .screenWidth = 390}));
        ASSERT_TRUE(spinUntil([&] {
            GtkWidget* w = host_->widgetById(app::kExpandButtonId);
            return w && gtk_widget_get_width(w) > 0;
        }));
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window_)));
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            expectLettersOver(
                desktop_test::findWidget(byId(app::secondaryItemId(i)), [](GtkWidget* w) { return GTK_IS_LABEL(w); }),
                c.label, c.pill);
        }
        // The disc, 20 across, and the chevron's strokes on it.
        const auto disc = desktop_test::screenBoxOf(byId(app::kExpandButtonId));
        ASSERT_TRUE(disc);
        const auto pixels = desktop_test::screenPixels(*disc);
        const auto onDisc =
            std::count_if(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return sameColour(p, c.disc); });
        const auto inChevron =
            std::count_if(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return sameColour(p, c.chevron); });
        EXPECT_GE(onDisc, 200) << "the disc's colour";
        EXPECT_GE(inChevron, 3) << "the chevron's colour";
        host_.reset();
        gtk_window_destroy(std::exchange(window_, nullptr));
        drain();
    }
}

// The labels of a nine-item sheet in a 390-px window: each takes the width
// its row leaves (the cell's less the two spacers of at most 4 points and the
// 30-point picture; a stack puts no spacing beside a spacer), and its lines
// break between words: a word breaks between letters only when it alone is
// wider than that. A label keeps its first line, adds no letter, and ends in
// an ellipsis only when its text is taller than its cell.
TEST_F(DisplayMenuSheet, ItsLabelsBreakOnlyInsideWordsWiderThanTheirWidth) {
    const std::vector<const char*> labels = {"Start",
                                             "Opening hours and holidays",
                                             "Customer service",
                                             "Downloads",
                                             "Catalogue",
                                             "Account",
                                             "Matcha",
                                             "Gift cards",
                                             "Statement_2025_Q4_Heron_Tea_Company_Limited"};
    const int warnings = desktop_test::loggedWarnings();
    ASSERT_NO_FATAL_FAILURE(openSheet(nineItems(labels)));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string text = labels[i];
        SCOPED_TRACE(text);
        GtkWidget* label = cellLabel(i, text);
        ASSERT_NE(label, nullptr);
        const double width =
            bounds(byId(app::menuCellId(i))).size.width - 2 * app::kMenuCellSpacerMax - app::kMenuCellPictureSide;
        PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
        // A text's width in the label's font on one line.
        auto oneLine = [&](const std::string& word) {
            PangoLayout* alone = pango_layout_copy(layout);
            pango_layout_set_text(alone, word.c_str(), -1);
            pango_layout_set_width(alone, -1);
            pango_layout_set_height(alone, -1);
            pango_layout_set_ellipsize(alone, PANGO_ELLIPSIZE_NONE);
            int w = 0, h = 0;
            pango_layout_get_pixel_size(alone, &w, &h);
            g_object_unref(alone);
            return w;
        };
        EXPECT_NEAR(gtk_widget_get_width(label), std::min<double>(oneLine(text), width), 1);
        const auto lines = desktop_test::shownLines(label);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(text.rfind(lines[0].text, 0), 0u) << "its first line first: " << lines[0].text;
        std::size_t at = 0;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            EXPECT_EQ(lines[l].added, 0) << "a letter added to " << lines[l].text;
            at += lines[l].text.size();
            if (l + 1 == lines.size() || at == 0 || at >= text.size()) continue;
            if (text[at - 1] == ' ' || text[at] == ' ') continue;  // between words
            const auto from = text.rfind(' ', at - 1), to = text.find(' ', at);
            const std::string word = text.substr(from == std::string::npos ? 0 : from + 1,
                                                 to == std::string::npos ? std::string::npos : to - from - 1);
            EXPECT_GT(oneLine(word), width) << "\"" << word << "\" broken after \"" << lines[l].text << "\"";
        }
        // An ellipsis only when the whole text at that width is taller than the cell.
        PangoLayout* whole = pango_layout_copy(layout);
        pango_layout_set_height(whole, -1);
        pango_layout_set_ellipsize(whole, PANGO_ELLIPSIZE_NONE);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(whole, &w, &h);
        g_object_unref(whole);
        EXPECT_EQ(pango_layout_is_ellipsized(layout) == TRUE, h > app::kMenuCellHeight)
            << "whole text " << h << " high";
    }
    EXPECT_EQ(desktop_test::loggedWarnings(), warnings);
}

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
