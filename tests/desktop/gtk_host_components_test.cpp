// The app's common components and page-load indicators as the GTK host
// draws them: their measures, colours and motion in a picture of the window
// (on a real display, under xvfb-run; without one every test here skips).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "CommonUIComponents/BottomNavigationBar.h"
#include "CommonUIComponents/ButtonWithText.h"
#include "CommonUIComponents/CircularProgressBar.h"
#include "CommonUIComponents/CustomDivider.h"
#include "CommonUIComponents/CustomTextView.h"
#include "CommonUIComponents/PageLoadingIndicator.h"
#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "desktop/GtkHostFixture.h"
#include "platform/Services.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/headless/Doubles.h"
#include "ui/gtk/FontAwesomeIcons.h"
#include "ui/gtk/HostVectorAnimation.h"
#include "ui/gtk/HostWidgets.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop::gtk_host_test {
namespace {

// ---- Common components as the desktop draws them -------------------------------------

TEST_F(DisplayGtkHost, BandsTextPillButtonAndDividerKeepTheirMeasures) {
    // The first window's insets decide whether the bands show at all.
    auto windows = std::make_shared<PreviewWindowEnvironment>(Size{600, 800}, EdgeInsets{47, 0, 34, 0}, 2.0);
    Services s = services();
    s.windows = windows;
    installServices(s);
    int taps = 0;
    auto& host =
        show(ui::ZStack(
                 ui::ColorView(ui::colors::white).ignoresSafeArea(),
                 ui::VStack({.spacing = 10},
                            ui::Node(app::CustomTextView(
                                         {.textColor = "#FF0000", .text = "Styled", .fontWeight = 700, .fontSize = 30}))
                                .accessibilityId("text"),
                            ui::Node(app::ButtonWithText({.text = "Go",
                                                          .textColor = "#FFFFFF",
                                                          .roundedCornerPercent = 50,
                                                          .btnBGColor = "#0000FF",
                                                          .borderColor = "#00FF00",
                                                          .borderWidth = 4,
                                                          .screenWidth = 600,
                                                          .action = [&taps] { ++taps; }}))
                                .accessibilityId("button"),
                            ui::Node(app::CustomDivider()).accessibilityId("divider"), ui::Spacer()),
                 ui::Node(app::StatusBarAndBottomNotch({.showStatusBar = true,
                                                        .showBottomNotchBar = true,
                                                        .statusBarColor = ui::Binding<std::string>::constant("#00FF00"),
                                                        .bottomNotchColor = "#FF00FF"}))),
             {600, 800}, {47, 0, 34, 0});

    const std::string path =
        (std::filesystem::temp_directory_path() / ("twk_gtk_host_components-" + std::to_string(::getpid()) + ".png"))
            .string();
    ASSERT_TRUE(saveWidgetPng(host.widget(), path));
    const Pixels px = readPng(path);
    using RGBA = std::array<int, 4>;

    // The bands cover exactly the status-bar and home-indicator areas.
    const graphene_rect_t top = bounds(innermost(byId(app::kStatusBarBandId)));
    EXPECT_EQ(top.origin.y, 0);
    EXPECT_EQ(top.size.height, 47);
    EXPECT_EQ(top.size.width, 600);
    const graphene_rect_t bottom = bounds(innermost(byId(app::kBottomNotchBandId)));
    EXPECT_EQ(bottom.origin.y, 800 - 34);
    EXPECT_EQ(bottom.size.height, 34);
    EXPECT_EQ(px.at(300, 2), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(px.at(300, 46), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(px.at(300, 48), (RGBA{255, 255, 255, 255})) << "nothing of the band below the status bar";
    EXPECT_EQ(px.at(300, 797), (RGBA{255, 0, 255, 255}));
    EXPECT_EQ(px.at(300, 764), (RGBA{255, 255, 255, 255}));

    // The text: 30 points, bold, in red.
    const graphene_rect_t t = bounds(byId("text"));
    EXPECT_GE(t.size.height, 30);
    EXPECT_LT(t.size.height, 45);
    int red = 0;
    for (int y = int(t.origin.y); y < int(t.origin.y + t.size.height); ++y)
        for (int x = int(t.origin.x); x < int(t.origin.x + t.size.width); ++x)
            if (px.at(x, y) == RGBA{255, 0, 0, 255}) ++red;
    EXPECT_GT(red, 60) << "solid red strokes of a bold face";

    // The pill: 400 wide on a 600-point screen, 45 high, corners of 22.5
    // points, a 4-point green outline over the blue.
    const graphene_rect_t b = bounds(byId("button"));
    EXPECT_EQ(b.size.width, 400);
    EXPECT_EQ(b.size.height, 45);
    EXPECT_NEAR(b.origin.x + b.size.width / 2, 300, 1) << "centred";
    const int bx = int(b.origin.x), by = int(b.origin.y);
    EXPECT_EQ(px.at(bx + 30, by + 10), (RGBA{0, 0, 255, 255})) << "the fill";
    EXPECT_EQ(px.at(bx + 200, by), (RGBA{0, 255, 0, 255})) << "the outline along the top edge";
    EXPECT_EQ(px.at(bx + 2, by + 2), (RGBA{255, 255, 255, 255})) << "outside the round corner";
    std::function<GtkWidget*(GtkWidget*)> findButton = [&](GtkWidget* w) -> GtkWidget* {
        if (GTK_IS_BUTTON(w)) return w;
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            if (GtkWidget* found = findButton(c)) return found;
        return nullptr;
    };
    GtkWidget* button = findButton(byId("button"));
    ASSERT_NE(button, nullptr);
    g_signal_emit_by_name(button, "clicked");
    EXPECT_EQ(taps, 1);

    // The divider: the thinnest line the display has, across the stack,
    // translucent grey over white.
    const graphene_rect_t d = bounds(byId("divider"));
    EXPECT_EQ(d.size.height, 1);
    EXPECT_EQ(d.size.width, 600);
    // One row of translucent grey (at most half the grey's strength: the
    // software picture spreads the line's 0.4 points over its row), white on
    // either side.
    const RGBA line = px.at(300, int(d.origin.y));
    EXPECT_GE(line[0], (128 + 255) / 2 - 3);
    EXPECT_LT(line[0], 250);
    EXPECT_EQ(line[0], line[2]);
    EXPECT_EQ(px.at(300, int(d.origin.y) - 1), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(px.at(300, int(d.origin.y) + 1), (RGBA{255, 255, 255, 255}));
}

// The tab bar's icons and captions are drawn inside the bar: nothing of
// them over the page above it, whatever the bar's height (with or without a
// bottom inset to add) and whether the tabs have captions.
TEST_F(DisplayGtkHost, TabBarIconsAndCaptionsStayInsideTheBar) {
    using RGBA = std::array<int, 4>;
    struct Case {
        const char* name;
        std::optional<bool> bottomSafeArea;
        double bottomInset;
        bool captions;
    };
    const Case cases[] = {
        {"safe area kept, captions", true, 0, true},
        {"no inset to add, captions", std::nullopt, 0, true},
        {"no inset to add, icons only", false, 0, false},
        {"a 34-point inset added, captions", false, 34, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Services s = services();
        s.icons = std::make_shared<FontAwesomeIcons>(1.0);
        s.windows = std::make_shared<PreviewWindowEnvironment>(Size{390, 300}, EdgeInsets{0, 0, c.bottomInset, 0}, 1.0);
        installServices(s);
        core::StickyFooterData tabs;
        tabs.regEx = ".*";
        tabs.bgColor = "#FFFFFF";
        tabs.iconColor = "#FF0000";
        tabs.activeIconColor = "#FF0000";
        tabs.textColor = "#0000FF";
        tabs.activeTextColor = "#0000FF";
        const auto caption = [&](const char* text) {
            return c.captions ? std::optional<std::string>(text) : std::nullopt;
        };
        tabs.tabs = {{"fas fa-home", "https://s.test/", caption("Home")},
                     {"fas fa-bell", "https://s.test/inbox", caption("Inbox")},
                     {"fas fa-square", "https://s.test/me", caption("Me")}};
        show(ui::VStack({.spacing = 0}, ui::ColorView(ui::colors::green),
                        app::BottomNavigationBar(
                            {.bottomSafeArea = c.bottomSafeArea,
                             .data = tabs,
                             .screenWidth = 390,
                             .currentUrl = ui::Binding<std::optional<std::string>>::constant("https://s.test/")})),
             {390, 300});
        desktop_test::TempFolder dir;
        const std::string path = (dir.path() / "bar.png").string();
        ASSERT_TRUE(saveWidgetPng(host_->widget(), path));
        const Pixels px = readPng(path);
        ASSERT_EQ(px.height, 300);
        const graphene_rect_t bar = bounds(byId(app::kBottomNavigationBarId));
        const int top = int(bar.origin.y);
        EXPECT_EQ(bar.origin.y + bar.size.height, 300) << "the bar ends at the window's bottom edge";
        int strays = 0, icons = 0, captions = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < px.width; ++x) {
                const RGBA p = px.at(x, y);
                if (y < top) strays += p != RGBA{0, 255, 0, 255};
                else if (p[0] > 200 && p[1] < 80 && p[2] < 80) ++icons;
                else if (p[2] > 200 && p[0] < 80 && p[1] < 80) ++captions;
            }
        EXPECT_EQ(strays, 0) << "pixels of the bar drawn over the page above it: " << path;
        EXPECT_GT(icons, 3 * 40) << "three icons drawn in the bar";
        if (c.captions) {
            EXPECT_GT(captions, 3 * 10) << "three captions drawn in the bar";
        }
        for (std::size_t i = 0; i < tabs.tabs.size(); ++i) {
            const graphene_rect_t tab = bounds(byId(app::bottomNavTabId(i)));
            EXPECT_GE(tab.origin.y, bar.origin.y) << "tab " << i;
            EXPECT_LE(tab.origin.y + tab.size.height, bar.origin.y + bar.size.height) << "tab " << i;
        }
        host_.reset();
        gtk_window_destroy(window_);
        window_ = nullptr;
        drain();
    }
}

// ---- Page-load indicators ------------------------------------------------------

// The first widget at or under `w` that `is` accepts.
GtkWidget* findWidget(GtkWidget* w, const std::function<bool(GtkWidget*)>& is) {
    if (!w || is(w)) return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = findWidget(c, is)) return found;
    return nullptr;
}

// Installs a console that keeps the lines written to it.
std::shared_ptr<headless::RecordingConsole> recordConsole() {
    auto console = std::make_shared<headless::RecordingConsole>();
    Services s = services();
    s.console = console;
    installServices(s);
    return console;
}

TEST_F(DisplayGtkHost, PageLoadIndicatorsDrawTheBarATurningSpinnerAndAPlayingAnimation) {
    const auto console = recordConsole();
    core::NavigationLoader bar;
    bar.type = core::NavigationLoaderType::ProgressBar;
    bar.bgColor = "#00FF00";
    core::NavigationLoader animation;
    animation.type = core::NavigationLoaderType::VectorAnimation;
    animation.animationBgColor = "#FFFF00";
    GtkHostOptions options;
    options.resources = std::filesystem::path(TWK_SOURCE_DIR) / "tests" / "fixtures";
    auto& host = show(
        ui::ZStack(
            ui::ColorView(ui::colors::white).ignoresSafeArea(),
            ui::VStack({.spacing = 0},
                       ui::Node(app::PageLoadingIndicator({.data = bar,
                                                           .progress = ui::Binding<double>::constant(0.5),
                                                           .screenHeight = 60,
                                                           .screenWidth = 390}))
                           .frame({.height = 60}),
                       ui::Node(app::CircularProgressBar({.indicatorColor = "#FF0000", .bgColor = "#0000FF"}))
                           .frame({.height = 100}),
                       ui::Node(app::PageLoadingIndicator({.data = animation, .screenHeight = 300, .screenWidth = 390}))
                           .frame({.height = 300}),
                       ui::Spacer())),
        {390, 600}, {}, options);

    // The bar: a GTK progress bar at half, at the top edge over the 4-point track.
    GtkWidget* progress = findWidget(byId(app::kProgressBarId), [](GtkWidget* w) { return GTK_IS_PROGRESS_BAR(w); });
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(progress)), 0.5);
    const graphene_rect_t barBounds = bounds(byId(app::kProgressBarId));
    const graphene_rect_t track = bounds(byId(app::kProgressTrackId));
    EXPECT_EQ(barBounds.origin.y, 0);
    EXPECT_EQ(barBounds.size.width, 390);
    EXPECT_EQ(track.origin.y, 0);
    EXPECT_EQ(track.size.height, 4);
    EXPECT_EQ(track.size.width, 390);

    // The spinner: the ring's layer turns on the frame clock, cycle after
    // cycle, and never rests.
    GtkWidget* turning = gtk_widget_get_first_child(byId(app::kSpinnerRingId));
    ASSERT_TRUE(hostwidgets::isLayer(turning));
    std::set<int> angles;
    // Sampled every 0.1 s until five of the twelve 30-degree sectors were
    // seen (or 6 s went by), so a busy machine's slow frames do not fail it.
    for (int i = 0; i < 60 && angles.size() < 5; ++i) {
        spinUntil([] { return false; }, 0.1);
        const double a = hostwidgets::layerLayout(turning).rotationDegrees;
        EXPECT_GE(a, 0);
        EXPECT_LE(a, 360);
        angles.insert(static_cast<int>(a / 30));
    }
    EXPECT_GE(angles.size(), 5u) << "the ring went round";
    EXPECT_GE(host.counts().animating, 1u);
    const graphene_rect_t ring = bounds(byId(app::kSpinnerRingId));
    EXPECT_EQ(ring.size.width, 25);
    EXPECT_EQ(bounds(byId(app::kSpinnerDiscId)).size.width, 50);

    // The animation: rlottie frames at 170 x 170 on the 200-point background,
    // advancing while it plays.
    GtkWidget* player = findWidget(byId(app::kLoaderAnimationId), host::isVectorAnimation);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(host::vectorAnimationTicking(player));
    const graphene_rect_t a = bounds(byId(app::kLoaderAnimationId));
    EXPECT_EQ(a.size.width, 170);
    EXPECT_EQ(a.size.height, 170);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("twk_page_loaders-" + std::to_string(::getpid()) + ".png")).string();
    // On a loaded machine a picture can catch a layout still being done: it
    // is taken again until the disc stands where it stood before it.
    // The toolkit's GL renderer now and then pictures a drawn shape with the
    // pixels of one drawn before it (it keeps drawn content keyed by node): a
    // picture without the blue disc is taken again.
    auto discDrawn = [&](const Pixels& p) {
        const graphene_rect_t disc = bounds(byId(app::kSpinnerDiscId));
        return p.width == 390 &&
               p.at(int(disc.origin.x + 25), int(disc.origin.y + 45)) == std::array<int, 4>{0, 0, 255, 255};
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        settle();
        const graphene_rect_t before = bounds(byId(app::kSpinnerDiscId));
        ASSERT_TRUE(saveWidgetPng(host.widget(), path));
        settle();
        const graphene_rect_t after = bounds(byId(app::kSpinnerDiscId));
        if (graphene_rect_equal(&before, &after) && discDrawn(readPng(path))) break;
    }
    const std::size_t first = host::vectorAnimationShownFrame(player);
    spinUntil([&] { return host::vectorAnimationShownFrame(player) != first; }, 2);
    EXPECT_NE(host::vectorAnimationShownFrame(player), first) << "the animation plays";
    EXPECT_TRUE(console->lines().empty());

    using RGBA = std::array<int, 4>;
    const Pixels px = readPng(path);
    ASSERT_EQ(px.width, 390);
    // The bar is 4 points high like the track and covers it: its fill in the
    // tint up to half the width, the toolkit's unfilled part after it.
    EXPECT_EQ(px.at(50, 1), (RGBA{0, 41, 255, 255})) << "the filled half";
    EXPECT_NE(px.at(300, 1), (RGBA{0, 41, 255, 255})) << "the unfilled half";
    EXPECT_NE(px.at(300, 1), (RGBA{255, 255, 255, 255})) << "the unfilled half";
    EXPECT_EQ(px.at(200, 4), (RGBA{255, 255, 255, 255})) << "nothing below the top strip";
    const graphene_rect_t disc = bounds(byId(app::kSpinnerDiscId));
    int red = 0, blue = 0;
    for (int y = int(disc.origin.y); y < int(disc.origin.y + 50); ++y)
        for (int x = int(disc.origin.x); x < int(disc.origin.x + 50); ++x) {
            if (px.at(x, y) == RGBA{255, 0, 0, 255}) ++red;
            if (px.at(x, y) == RGBA{0, 0, 255, 255}) ++blue;
        }
    EXPECT_GT(red, 60) << "the ring";
    EXPECT_GT(blue, 1000) << "the disc";
    const graphene_rect_t bg = bounds(byId(app::kLoaderBackgroundId));
    EXPECT_EQ(bg.size.width, 200);
    EXPECT_EQ(px.at(int(bg.origin.x + 100), int(bg.origin.y + 5)), (RGBA{255, 255, 0, 255})) << "the background";
    EXPECT_EQ(px.at(int(bg.origin.x + 1), int(bg.origin.y + 1)), (RGBA{255, 255, 255, 255})) << "its round corner";
    int square = 0;  // the fixture's orange-red square, somewhere along its way
    for (int y = int(a.origin.y); y < int(a.origin.y + a.size.height); ++y)
        for (int x = int(a.origin.x); x < int(a.origin.x + a.size.width); ++x)
            if (const RGBA c = px.at(x, y); c[0] > 200 && c[1] < 80 && c[2] < 60) ++square;
    EXPECT_GT(square, 1500) << path;
}

TEST_F(DisplayGtkHost, AMissingAnimationFileIsOneLineAndDrawsOnlyTheBackground) {
    const auto console = recordConsole();
    desktop_test::TempFolder empty;
    core::NavigationLoader animation;
    animation.type = core::NavigationLoaderType::VectorAnimation;
    animation.animationSize = core::NavigationLoaderAnimationSize::FIXED_SIZE;
    animation.width = 60;  // the animation's frame would be negative: it is 0
    animation.height = 60;
    GtkHostOptions options;
    options.resources = empty.path();
    auto& host = show(ui::Node(app::PageLoadingIndicator({.data = animation, .screenHeight = 600, .screenWidth = 390})),
                      {390, 600}, {}, options);
    EXPECT_EQ(console->lines(), std::vector<std::string>{"Vector animation \"pageLoader\" not found: " +
                                                         (empty.path() / "pageLoader.json").string()});
    GtkWidget* player = findWidget(byId(app::kLoaderAnimationId), host::isVectorAnimation);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(host::vectorAnimationTicking(player));
    EXPECT_EQ(bounds(byId(app::kLoaderAnimationId)).size.width, 0);
    EXPECT_EQ(bounds(byId(app::kLoaderBackgroundId)).size.width, 60);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("twk_missing_animation-" + std::to_string(::getpid()) + ".png"))
            .string();
    EXPECT_TRUE(saveWidgetPng(host.widget(), path));
}

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
