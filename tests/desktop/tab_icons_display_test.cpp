// The tab bar's icons as a person sees them: a tab for each form of icon name
// a site owner writes, drawn by the GTK host with the icon set's fonts on a
// real display (run under xvfb-run: the ctest entry labelled e2e), read back
// from the X server's pixels and clicked with real pointer events.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppServices.h"
#include "CommonUIComponents/BottomNavigationBar.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/XInput.h"
#include "platform/Services.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "ui/gtk/FontAwesomeIcons.h"
#include "ui/gtk/GtkHost.h"

namespace twk::platform::desktop {
namespace {

constexpr std::uint32_t kBar = 0x204060;
constexpr std::uint32_t kIcon = 0xFF0000;

TEST(DisplayTabIcons, EveryKnownNameDrawsItsGlyphAndAnUnknownOneKeepsItsPlace) {
    if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
    struct Case {
        const char* icon;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"fas fa-clock", true},       {"fa-solid fa-house", true},    {"fas fa-cart-shopping", true},
        {"fa-regular fa-bell", true}, {"fab fa-github", true},        {"fas fa-home", true},
        {"fa fa-star-o", true},       {"fas fa-no-such-icon", false},
    };
    Services s;
    s.mainQueue = std::make_shared<GLibMainQueue>();
    s.notifications = std::make_shared<NotificationCenter>();
    s.icons = std::make_shared<FontAwesomeIcons>(2.0);
    app::testing::AppServicesScope scope(s);
    core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};

    core::StickyFooterData tabs;
    tabs.regEx = ".*";
    tabs.bgColor = "#204060";
    tabs.iconColor = "#FF0000";
    tabs.activeIconColor = "#FF0000";
    tabs.textColor = "#FFFFFF";
    tabs.fontSize = 10;
    for (std::size_t i = 0; i < cases.size(); ++i)
        tabs.tabs.push_back({cases[i].icon, "https://s.test/" + std::to_string(i), "T" + std::to_string(i)});
    std::vector<std::string> clicked;

    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 390, 200);
    auto host = std::make_unique<GtkHost>(
        window,
        ui::VStack(
            ui::Spacer(),
            app::BottomNavigationBar(
                {.bottomSafeArea = true,
                 .data = tabs,
                 .screenWidth = 390,
                 .currentUrl = ui::Binding<std::optional<std::string>>::constant(std::string("https://s.test/0")),
                 .onItemClick = [&](const core::StickyFooterButton& tab) { clicked.push_back(tab.icon); }})),
        GtkHostOptions{});
    gtk_window_present(window);
    ASSERT_TRUE(desktop_test::spinUntil(
        [&] {
            GtkWidget* bar = host->widgetById(app::kBottomNavigationBarId);
            return bar && gtk_widget_get_height(bar) > 0;
        },
        10));
    ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window)));

    // The bar's place on the screen, from its own colour; the tabs share its width.
    desktop_test::ColourOnScreen bar;
    ASSERT_TRUE(desktop_test::spinUntil([&] { return (bar = desktop_test::findOnScreen(kBar)).pixels > 0; }, 10));
    const double tabWidth = static_cast<double>(bar.right - bar.left) / static_cast<double>(cases.size());
    ASSERT_NEAR(tabWidth, 390.0 / static_cast<double>(cases.size()), 1);

    // Where each tab's caption is, in the window.
    auto captionTop = [&](std::size_t i) {
        GtkWidget* tab = host->widgetById(app::bottomNavTabId(i).c_str());
        GtkWidget* label = tab ? desktop_test::findWidget(tab, [](GtkWidget* w) { return GTK_IS_LABEL(w); }) : nullptr;
        graphene_rect_t r{};
        if (!label || !gtk_widget_compute_bounds(label, GTK_WIDGET(window), &r)) return -1.0;
        return static_cast<double>(r.origin.y);
    };
    const double knownCaption = captionTop(0);
    ASSERT_GT(knownCaption, 0);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.icon);
        const int from = bar.left + static_cast<int>(tabWidth * static_cast<double>(i));
        const int to = bar.left + static_cast<int>(tabWidth * static_cast<double>(i + 1));
        const auto glyph = desktop_test::findOnScreen(kIcon, from, bar.top, to, bar.bottom);
        if (c.drawn) {
            EXPECT_GT(glyph.pixels, 20) << "the glyph's pixels in the icon colour";
            EXPECT_LE(glyph.right - glyph.left, 26) << "inside the icon's 25 points";
        } else {
            EXPECT_EQ(glyph.pixels, 0);
        }
        EXPECT_NEAR(captionTop(i), knownCaption, 0.5) << "the caption sits where it does under an icon";
    }

    // A click where the icon would be, on the tab whose icon is not drawn.
    const std::size_t unknown = cases.size() - 1;
    GtkWidget* tab = host->widgetById(app::bottomNavTabId(unknown).c_str());
    ASSERT_NE(tab, nullptr);
    graphene_rect_t r{};
    ASSERT_TRUE(gtk_widget_compute_bounds(tab, GTK_WIDGET(window), &r));
    const double iconMiddle = knownCaption - app::kBottomNavTabSpacing - app::kBottomNavIconSide / 2;
    ASSERT_TRUE(desktop_test::sendClick(window, r.origin.x + r.size.width / 2, iconMiddle, 1));
    EXPECT_TRUE(desktop_test::spinUntil([&] { return !clicked.empty(); }, 10)) << "the click reached no tab";
    EXPECT_EQ(clicked, std::vector<std::string>{cases[unknown].icon});

    host.reset();
    gtk_window_destroy(window);
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace
}  // namespace twk::platform::desktop
