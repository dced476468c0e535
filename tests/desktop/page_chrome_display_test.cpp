// The page chrome drawn by the GTK host on a real display (run under xvfb-run:
// the ctest entry labelled e2e). Without a display the test skips.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppServices.h"
#include "CommonUIComponents/BottomNavigationBar.h"
#include "TarnwickScreens/Components/BannerAdView.h"
#include "TarnwickScreens/Components/FloatingActionButton.h"
#include "TarnwickScreens/SecondaryNavigation/SecBottomNavExpandedView.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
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

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
