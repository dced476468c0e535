// The tab bar's icons as a person sees them: a tab for each form of icon name
// a site owner writes, drawn by the GTK host with the icon set's fonts on a
// real display (run under xvfb-run: the ctest entry labelled e2e), read back
// from the X server's pixels and clicked with real pointer events.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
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

// A window with a tab bar of one tab per icon name (captioned T0, T1, ...
// when `captions`), on the screen and painted; clicks on the tabs go to
// `clicked`.
struct TabBarOnScreen {
    GtkWindow* window = nullptr;
    std::unique_ptr<GtkHost> host;
    desktop_test::ColourOnScreen bar;
    double tabWidth = 0;

    TabBarOnScreen(const std::vector<std::string>& icons, bool captions, std::vector<std::string>* clicked) {
        core::StickyFooterData tabs;
        tabs.regEx = ".*";
        tabs.bgColor = "#204060";
        tabs.iconColor = "#FF0000";
        tabs.activeIconColor = "#FF0000";
        tabs.textColor = "#FFFFFF";
        tabs.fontSize = 10;
        for (std::size_t i = 0; i < icons.size(); ++i)
            tabs.tabs.push_back({icons[i], "https://s.test/" + std::to_string(i),
                                 captions ? std::optional<std::string>("T" + std::to_string(i)) : std::nullopt});
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 390, 200);
        host = std::make_unique<GtkHost>(
            window,
            ui::VStack(
                ui::Spacer(),
                app::BottomNavigationBar(
                    {.bottomSafeArea = true,
                     .data = tabs,
                     .screenWidth = 390,
                     .currentUrl = ui::Binding<std::optional<std::string>>::constant(std::string("https://s.test/0")),
                     .onItemClick = [clicked](const core::StickyFooterButton& tab) { clicked->push_back(tab.icon); }})),
            GtkHostOptions{});
        gtk_window_present(window);
    }
    ~TabBarOnScreen() {
        host.reset();
        gtk_window_destroy(window);
        for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
    }
    // Waits until the bar is drawn, and finds it on the screen by its colour.
    bool drawn(std::size_t count) {
        if (!desktop_test::spinUntil(
                [&] {
                    GtkWidget* w = host->widgetById(app::kBottomNavigationBarId);
                    return w && gtk_widget_get_height(w) > 0;
                },
                10) ||
            !desktop_test::waitForPaint(GTK_WIDGET(window)) ||
            !desktop_test::spinUntil([&] { return (bar = desktop_test::findOnScreen(kBar)).pixels > 0; }, 10))
            return false;
        tabWidth = static_cast<double>(bar.right - bar.left) / static_cast<double>(count);
        return true;
    }
    // The pixels of the icon's colour drawn in tab `i`.
    desktop_test::ColourOnScreen glyph(std::size_t i) const {
        const int from = bar.left + static_cast<int>(tabWidth * static_cast<double>(i));
        const int to = bar.left + static_cast<int>(tabWidth * static_cast<double>(i + 1));
        return desktop_test::findOnScreen(kIcon, from, bar.top, to, bar.bottom);
    }
};

// The services the bar draws with: the icon set's fonts on the main loop.
class DisplayTabIcons : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
        services_.mainQueue = std::make_shared<GLibMainQueue>();
        services_.notifications = std::make_shared<NotificationCenter>();
        services_.icons = std::make_shared<FontAwesomeIcons>(2.0);
        scope_.emplace(services_);
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
    }
    void TearDown() override { scope_.reset(); }

    Services services_;
    std::optional<app::testing::AppServicesScope> scope_;
};

TEST_F(DisplayTabIcons, EveryKnownNameDrawsItsGlyphAndAnUnknownOneKeepsItsPlace) {
    struct Case {
        const char* icon;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"fas fa-clock", true},       {"fa-solid fa-house", true},    {"fas fa-cart-shopping", true},
        {"fa-regular fa-bell", true}, {"fab fa-github", true},        {"fas fa-home", true},
        {"fa fa-star-o", true},       {"fas fa-no-such-icon", false},
    };

    std::vector<std::string> icons, clicked;
    for (const auto& c : cases) icons.push_back(c.icon);
    TabBarOnScreen screen(icons, true, &clicked);
    GtkWindow* window = screen.window;
    auto& host = screen.host;
    ASSERT_TRUE(screen.drawn(cases.size()));
    ASSERT_NEAR(screen.tabWidth, 390.0 / static_cast<double>(cases.size()), 1);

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
        const auto glyph = screen.glyph(i);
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
}

// The version-4 outline names, written with a style prefix as site owners
// wrote them, draw the outline: as few pixels as the regular glyph of their
// icon, far fewer than its solid one.
TEST_F(DisplayTabIcons, OldOutlineNamesDrawTheOutlineWhateverTheirPrefix) {
    const std::vector<std::string> names = {"star", "heart", "bell", "clock"};
    std::vector<std::string> icons, clicked;
    for (const auto& name : names)
        for (const char* form : {"fas fa-%-o", "far fa-%", "fas fa-%"}) {
            std::string icon = form;
            icon.replace(icon.find('%'), 1, name);
            icons.push_back(icon);
        }
    TabBarOnScreen screen(icons, false, &clicked);
    ASSERT_TRUE(screen.drawn(icons.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(icons[3 * i]);
        const long old = screen.glyph(3 * i).pixels, outline = screen.glyph(3 * i + 1).pixels,
                   solid = screen.glyph(3 * i + 2).pixels;
        ASSERT_GT(outline, 20) << "the outline is drawn";
        ASSERT_GT(solid, outline * 5 / 4) << "the solid glyph is told from the outline by its pixels";
        EXPECT_LT(std::abs(old - outline), std::abs(old - solid))
            << old << " pixels, the outline " << outline << ", the solid glyph " << solid;
    }
}

}  // namespace
}  // namespace twk::platform::desktop
