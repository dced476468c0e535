// The page chrome drawn by the GTK host on a real display (run under xvfb-run:
// the ctest entry labelled e2e). Without a display the test skips.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>
#include <memory>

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
#include "desktop/GtkTestSupport.h"
#include "desktop/PngFixtures.h"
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
