// The start-up screens in the GTK host, on a real display (run under
// xvfb-run: the ctest entry labelled e2e). Without a display the tests skip.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "TarnwickScreens/NoInternetScreen.h"
#include "TarnwickScreens/OnBoardingScreen/Components/ActionButtons.h"
#include "TarnwickScreens/OnBoardingScreen/Components/CustomPageControl.h"
#include "TarnwickScreens/OnBoardingScreen/Components/PageView.h"
#include "TarnwickScreens/OnBoardingScreen/OnBoardingScreen.h"
#include "TarnwickScreens/SplashScreen.h"
#include "app/support/AppFixture.h"
#include "app/support/AppServicesScope.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/XInput.h"
#include "platform/Services.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/HostVectorAnimation.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop {
namespace {

namespace fs = std::filesystem;
using app::testing::RecordingToast;
using desktop_test::controllerOf;
using desktop_test::findWidget;
using desktop_test::haveDisplay;
using desktop_test::labelText;
using desktop_test::spinUntil;

// Every widget at or under `w` named `name`, in tree order.
void collect(GtkWidget* w, const std::string& name, std::vector<GtkWidget*>& out) {
    if (!w) return;
    if (gtk_widget_get_name(w) == name) out.push_back(w);
    // Children are visited in sibling order, which is what lets a test take dots[1] as the second
    // page's dot.
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) collect(c, name, out);
}
// The tap handler at or under `w`.
GtkEventController* tapOf(GtkWidget* w) {
    // The predicate assigns `found` as it tests each widget, so the controller that ended the
    // search is the one returned. With no match the last assignment leaves it null.
    GtkEventController* found = nullptr;
    findWidget(w, [&](GtkWidget* c) { return (found = controllerOf(c, GTK_TYPE_GESTURE_CLICK)) != nullptr; });
    return found;
}

// The widest line of `label`'s text, in its font, laid out at `width` pixels.
int widestLineAt(GtkWidget* label, int width) {
    // The layout belongs to the label, so the width is changed on a copy, which keeps the text and
    // font and has to be released below.
    PangoLayout* layout = pango_layout_copy(gtk_label_get_layout(GTK_LABEL(label)));
    // Pango measures in its own units, PANGO_SCALE to the pixel; the extents read for each line
    // are already converted back to pixels.
    pango_layout_set_width(layout, width * PANGO_SCALE);
    int widest = 0;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
        PangoRectangle logical;
        pango_layout_line_get_pixel_extents(static_cast<PangoLayoutLine*>(l->data), nullptr, &logical);
        widest = std::max(widest, logical.width);
    }
    g_object_unref(layout);
    return widest;
}

// The root view's part around a screen: owns the start-up unlock flag.
struct Owner : ui::View {
    struct Args {
        std::function<ui::Node(ui::Binding<bool>)> content{};
    };
    explicit Owner(Args args) : args(std::move(args)) {}
    // The flag lives in the view's context and starts false. The content receives a binding to it,
    // so the screen inside can read and change a value that it does not own.
    ui::Node body(ui::Context& cx) const override {
        return args.content(cx.state("biometricAuthCompleted", false).binding());
    }
    Args args;
};

// Holds what one test needs: its own services, configuration and toast, and a window with its
// host. The tests fill in config() first and then build the screen, mostly through show(), which
// lays it out at the 390 px width that the position checks count on.
class DisplayStartupScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns from here at once, but TearDown still runs, with no window, host or
        // services scope made. Its checks on the display and the window are there for that case.
        if (!haveDisplay()) GTEST_SKIP() << "no display; the e2e ctest entry runs these under xvfb-run";
        Services s = desktop_test::hostServices();
        s.userDefaults = std::make_shared<MemoryUserDefaults>();
        scope_.emplace(s);
        // config() dereferences this value without a check, so it is filled here. A new default
        // value also keeps one test's settings out of the next.
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
        app::appServices().toast = toast_;
        // The app draws a page's image only when the application has it.
        app::appServices().imageResources = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
    }
    void TearDown() override {
        // The host goes before the window it was built on. Work queued by taking both down is then
        // run while the test's services are still in place, and only after that is the scope
        // ended.
        host_.reset();
        if (window_) gtk_window_destroy(window_);
        if (haveDisplay()) {
            drain();
            scope_.reset();
        }
    }
    core::TarnwickConfigData& config() { return *core::TarnwickConfig::sharedConfig; }

    // Waits until the host's widget has its full width of 390 px and then lets the main loop
    // settle, so callers can measure a finished layout. The window is undecorated so that no title
    // bar takes part of its space.
    GtkHost& show(ui::Node root) {
        window_ = GTK_WINDOW(gtk_window_new());
        gtk_window_set_decorated(window_, FALSE);
        gtk_window_set_default_size(window_, 390, 844);
        GtkHostOptions options;
        options.resources = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
        host_ = std::make_unique<GtkHost>(window_, std::move(root), options);
        gtk_window_present(window_);
        spinUntil([&] { return gtk_widget_get_width(host_->widget()) == 390; });
        settle();
        return *host_;
    }
    static void drain() {
        // Passing FALSE keeps each turn from blocking. The limit on turns ends the loop even when
        // some source is ready again every time.
        for (int i = 0; i < 10000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
    }
    void settle() {
        drain();
        // A tenth of a second, in microseconds, during which the main loop keeps running. Timers
        // and frames that are not yet due at the first drain get their turn before the second.
        const gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC / 10;
        spinUntil([&] { return g_get_monotonic_time() >= until; });
        drain();
    }
    std::vector<GtkWidget*> named(const std::string& name) {
        std::vector<GtkWidget*> out;
        collect(host_->widget(), name, out);
        return out;
    }
    graphene_rect_t bounds(GtkWidget* w) {
        graphene_rect_t r;
        // Measured against the host's widget, so x runs from 0 to 390 across the screen wherever
        // the widget sits in the tree.
        EXPECT_TRUE(gtk_widget_compute_bounds(w, host_->widget(), &r));
        return r;
    }

    // Optional because it is made in SetUp, after the display check, and ended by hand in TearDown
    // before the fixture itself is destroyed.
    std::optional<app::testing::AppServicesScope> scope_;
    std::shared_ptr<RecordingToast> toast_ = std::make_shared<RecordingToast>();
    GtkWindow* window_ = nullptr;
    std::unique_ptr<GtkHost> host_;
};

TEST_F(DisplayStartupScreens, SplashShowsTheFramedImageOnItsColourThenEnds) {
    config().showSplashImage = true;
    config().splashBackgroundColor = "#1E2A38";
    config().splashIconWidth = 100;
    config().splashIconHeight = 200;
    config().splashTiming = 1;
    int ends = 0;
    // The splash's timer runs on the real clock: on a busy machine it may end
    // before the window is laid out, so what is checked is that it never ends
    // before its time.
    const auto shownAt = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point endedAt;
    show(ui::Node(Owner({.content = [&](ui::Binding<bool> unlocked) {
        return ui::Node(app::SplashScreen({.appConfig = ui::Binding<core::TarnwickConfigData>::constant(config()),
                                           .biometricAuthCompleted = unlocked,
                                           .onSplashEnded = [&] {
                                               ++ends;
                                               endedAt = std::chrono::steady_clock::now();
                                           }}));
    }})));
    GtkWidget* image = host_->widgetById(app::kSplashImageId);
    ASSERT_NE(image, nullptr);
    // The id belongs to a widget at or above the picture, so the GtkPicture itself is searched for
    // from there.
    GtkWidget* picture = findWidget(image, [](GtkWidget* w) { return GTK_IS_PICTURE(w); });
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(gtk_picture_get_paintable(GTK_PICTURE(picture)), nullptr) << "splashimg from the resources folder";
    EXPECT_EQ(gtk_picture_get_content_fit(GTK_PICTURE(picture)), GTK_CONTENT_FIT_COVER);
    const auto r = bounds(picture);
    EXPECT_NEAR(r.size.width, 100, 1);
    EXPECT_NEAR(r.size.height, 200, 1);
    // 195 is half of 390: a picture 100 px wide that is centred starts at 145, and 145 + 50 = 195.
    EXPECT_NEAR(r.origin.x + r.size.width / 2, 195, 1) << "centred";
    // Waits up to 20 s for a splash of one second, which leaves room for a slow machine. The count
    // then shows that the end was reported once and not repeated.
    spinUntil([&] { return ends > 0; }, 20);
    EXPECT_EQ(ends, 1);
    EXPECT_GE(endedAt - shownAt, std::chrono::seconds(1)) << "the splash stays for its timing";
}

TEST_F(DisplayStartupScreens, TheSplashTimeCountsFromTheWindowsFirstDrawnFrame) {
    config().showSplashImage = true;
    config().splashTiming = 1;
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> firstPaintAt, appearedAt, endedAt;
    bool imageShownAtAppearance = false;
    // The window is built by hand instead of through show(), because the paint handler has to be
    // connected before the window is presented and the state between building and presenting is
    // checked too.
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_default_size(window_, 390, 844);
    // The window's first drawn frame, as the test sees it.
    g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                         // A widget has a frame clock only once it is realized, so this connection
                         // waits for that signal. The swapped form passes the data pointer first,
                         // which lets the handler take the optional directly.
                         g_signal_connect_swapped(gtk_widget_get_frame_clock(w), "after-paint",
                                                  G_CALLBACK(+[](std::optional<Clock::time_point>* at) {
                                                      // The signal comes after each painted frame, so only
                                                      // the first time is kept.
                                                      if (!*at) *at = Clock::now();
                                                  }),
                                                  data);
                     }),
                     &firstPaintAt);
    GtkHostOptions options;
    options.resources = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
    auto splash = [&](ui::Binding<bool> unlocked) {
        return ui::Node(app::SplashScreen({.appConfig = ui::Binding<core::TarnwickConfigData>::constant(config()),
                                           .biometricAuthCompleted = unlocked,
                                           .onSplashEnded = [&] { endedAt = Clock::now(); }}))
            .onAppear([&] {
                appearedAt = Clock::now();
                // `host_` is assigned only when the GtkHost constructor has returned. Reading it
                // here relies on the appearance being reported later than that, which the check
                // before the window is presented also confirms.
                GtkWidget* image = host_->widgetById(app::kSplashImageId);
                imageShownAtAppearance = image && gtk_widget_get_mapped(image) && gtk_widget_get_width(image) > 0;
            });
    };
    host_ = std::make_unique<GtkHost>(window_, ui::Node(Owner({.content = splash})), options);
    // Runs whatever building the host has queued, so an appearance reported too early would be
    // caught by the next check.
    drain();
    EXPECT_FALSE(appearedAt) << "built but not yet drawn: the splash has not appeared";

    gtk_window_present(window_);
    ASSERT_TRUE(spinUntil([&] { return appearedAt.has_value(); }, 20));
    ASSERT_TRUE(firstPaintAt);
    EXPECT_GE(*appearedAt, *firstPaintAt) << "it appears once the window has drawn it";
    EXPECT_TRUE(imageShownAtAppearance);
    ASSERT_TRUE(spinUntil([&] { return endedAt.has_value(); }, 20));
    // Counted from the first paint and not from when the host was built. A timer started at
    // building would have used up part of its second before anything was drawn, and the difference
    // here could fall short.
    EXPECT_GE(*endedAt - *firstPaintAt, std::chrono::seconds(1)) << "on screen for its whole timing";
}

TEST_F(DisplayStartupScreens, SplashAnimationLookPlaysTheVectorAnimation) {
    config().splashWithAnimation = true;
    config().animationBGColor = "#FFFFFF";
    show(ui::Node(Owner({.content = [&](ui::Binding<bool> unlocked) {
        return ui::Node(app::SplashScreen({.appConfig = ui::Binding<core::TarnwickConfigData>::constant(config()),
                                           .biometricAuthCompleted = unlocked}));
    }})));
    GtkWidget* place = host_->widgetById(app::kSplashAnimationId);
    ASSERT_NE(place, nullptr);
    // Looks for the player under the splash's own place, so an animation elsewhere in the window
    // would not count.
    GtkWidget* player = findWidget(place, host::isVectorAnimation);
    ASSERT_NE(player, nullptr);
    EXPECT_GT(gtk_widget_get_width(place), 300) << "over the whole screen";
}

// Only the first page asks for a skip button and an image, so the move to the second page can be
// seen in the button's absence as well as in the text.
TEST_F(DisplayStartupScreens, OnboardingPagesWithDotsButtonsAndSkip) {
    core::Onboarding onboarding;
    onboarding.bgColor = "#1E2A38";
    onboarding.pages = std::vector<core::Page>{
        {.elements = std::vector<core::Element>{{.type = core::ElementType::image, .fileName = "onboarding_welcome"},
                                                {.type = core::ElementType::text, .value = "First page"}},
         .topMarginPercent = 10,
         .showSkipButton = true},
        {.elements = std::vector<core::Element>{{.type = core::ElementType::text, .value = "Second page"}}}};
    onboarding.pageIndicator = core::PageIndicator{.activeColor = "#F2A13B"};
    onboarding.skipButton = core::ButtonData{.text = "Skip", .btnBgColor = "#1E2A38"};
    onboarding.actionButtons =
        std::vector<core::ButtonData>{{.text = "Get started", .btnBgColor = "#F2A13B", .url = "https://a.test/"}};
    config().onboarding = onboarding;
    auto net = std::make_shared<app::ConnectivityStatus>();
    net->isConnected.set(true);
    // Records the address given at each dismissal, so the comparison at the end checks both the
    // address and that the screen was left exactly once.
    std::vector<std::optional<std::string>> left;
    show(ui::Node(
        app::OnBoardingScreen({.onDismiss = [&](const std::optional<std::string>& url) { left.push_back(url); },
                               .networkManagerService = net})));

    const auto dots = named(app::kPageDotId);
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_NEAR(bounds(dots[0]).size.width, 9, 0.5);
    EXPECT_NEAR(bounds(dots[0]).size.height, 9, 0.5);
    EXPECT_EQ(named(app::kSkipButtonId).size(), 1u);
    EXPECT_EQ(labelText(named(app::kSkipButtonId).at(0)), "Skip");
    // A picture widget can exist without anything to draw, so the search also asks for a
    // paintable.
    GtkWidget* welcome = findWidget(host_->widget(), [](GtkWidget* w) {
        return GTK_IS_PICTURE(w) && gtk_picture_get_paintable(GTK_PICTURE(w)) != nullptr;
    });
    EXPECT_NE(welcome, nullptr) << "the page image from the resources folder";

    auto* tap = tapOf(dots[1]);
    ASSERT_NE(tap, nullptr);
    // The handler is called through its signal, with no real pointer: one press, released at 4, 4,
    // which lies inside the 9 px dot.
    g_signal_emit_by_name(tap, "released", 1, 4.0, 4.0);
    settle();
    GtkWidget* stack = findWidget(host_->widget(), [](GtkWidget* w) { return GTK_IS_STACK(w); });
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(labelText(gtk_stack_get_visible_child(GTK_STACK(stack))), "Second page");
    EXPECT_TRUE(named(app::kSkipButtonId).empty()) << "the second page has no skip button";

    // The id is looked up first and the button searched for beneath it, since "clicked" has to be
    // emitted on the GtkButton itself.
    GtkWidget* action = findWidget(named(app::kActionButtonId).at(0), [](GtkWidget* w) { return GTK_IS_BUTTON(w); });
    ASSERT_NE(action, nullptr);
    g_signal_emit_by_name(action, "clicked");
    settle();
    EXPECT_EQ(left, (std::vector<std::optional<std::string>>{"https://a.test/"}));
}

TEST_F(DisplayStartupScreens, OfflineScreenShowsThePageRetryAndDownloadsAndClosesOnceOnline) {
    config().noInternetData = core::NoInternetData{
        .pages = std::vector<core::Page>{{.elements = std::vector<core::Element>{{.type = core::ElementType::text,
                                                                                  .value = "You are offline"}},
                                          .topMarginPercent = 20}},
        .actionButtons = std::vector<core::ButtonData>{{.text = "Retry", .btnBgColor = "#0671D2"}},
        .bgColor = "#FFF7F5"};
    config().downloadFileManager = core::DownloadFileManager{.enable = true};
    auto net = std::make_shared<app::ConnectivityStatus>();
    int closed = 0;
    std::vector<app::NotificationScreenConfig> opened;
    show(ui::Node(app::NoInternetScreen(
        {.showDownloadScreen = [&](const app::NotificationScreenConfig& c) { opened.push_back(c); },
         .onDismiss = [&] { ++closed; },
         .networkManagerService = net})));

    EXPECT_EQ(labelText(host_->widgetById(app::kRetryButtonId)), "Retry");
    GtkWidget* downloads =
        findWidget(host_->widgetById(app::kOfflineDownloadsButtonId), [](GtkWidget* w) { return GTK_IS_BUTTON(w); });
    ASSERT_NE(downloads, nullptr);
    EXPECT_EQ(labelText(downloads), "Open Offline Downloads");
    g_signal_emit_by_name(downloads, "clicked");
    settle();
    // The configuration set above only enables downloads, so these two colours and the title are
    // defaults rather than values of the test.
    EXPECT_EQ(opened, (std::vector<app::NotificationScreenConfig>{{"#ff745c", "#ffffff", "Downloads"}}));

    // The connection comes up, drops and comes up again. The callback only counts and does not
    // remove the screen, so the screen is still there for the second change and must not ask to be
    // closed twice.
    net->isConnected.set(true);
    settle();
    net->isConnected.set(false);
    settle();
    net->isConnected.set(true);
    settle();
    EXPECT_EQ(closed, 1);
}

// With the bottom band asked for, the offline screen is padded above the
// window's bottom edge, and its colour fills that padding too: the screen is
// its colour down to the edge, with no band of the window's own beneath.
TEST_F(DisplayStartupScreens, TheOfflineScreenIsItsColourDownToTheWindowsEdge) {
    config().noInternetData = core::NoInternetData{
        .pages = std::vector<core::Page>{{.elements = std::vector<core::Element>{{.type = core::ElementType::text,
                                                                                  .value = "You are offline"}}}},
        .bgColor = "#3A5F0B"};
    show(ui::Node(app::NoInternetScreen({.showBottomNotchBar = true})));
    ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window_)));
    // The snapshot is of the whole window and not just the host's widget, so a strip of the
    // window's own background under the screen would be in the picture.
    GdkTexture* texture = snapshotWidget(GTK_WIDGET(window_));
    ASSERT_NE(texture, nullptr);
    // For a height of 844 the rows checked are 422, 814, 828, 836 and 843. The middle column is
    // read only from row 828 down, as higher up it could meet the text.
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    // BGRA, as GDK downloads it.
    auto colourAt = [&](int x, int y) {
        // The colour #3A5F0B lies in memory as 0B 5F 3A and then alpha; putting the third byte
        // highest gives 0x3A5F0B. Alpha is left out of the comparison.
        const guchar* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    };
    // Beside the text, and across the bottom rows.
    for (int y : {height / 2, height - 30, height - 16, height - 8, height - 1})
        for (int x : {0, y >= height - 16 ? width / 2 : 0, width - 1})
            EXPECT_EQ(colourAt(x, y), 0x3A5F0Bu) << "at " << x << "," << y << " of " << width << "x" << height;
}

// A page's text at 390 px, longer than a line: on an onboarding page it is
// padded by the standard 16 px at both sides, on the offline screen it is
// drawn as it is, across the screen's whole width. Its lines are as long as
// fit (not a width GTK guessed), and its first pixel column on the screen is
// where its widest line at that width starts, centred; no GTK warning.
TEST_F(DisplayStartupScreens, PageTextsFillTheirColumnInsideTheirScreensPadding) {
    const std::string text = "Order loose-leaf tea and see our opening hours, the new seasonal blends and our shop.";
    const core::Page page{
        .elements =
            std::vector<core::Element>{{.type = core::ElementType::text, .value = text, .textColor = "#111111"}},
        .topMarginPercent = 10};
    struct Case {
        const char* name;
        // A function rather than a finished node, so each case writes its configuration only when
        // its turn comes, after the case before it has been taken down.
        std::function<ui::Node()> screen;
        double padding;
    };
    auto net = std::make_shared<app::ConnectivityStatus>();
    const Case cases[] = {
        {"onboarding",
         [&] {
             core::Onboarding onboarding;
             onboarding.bgColor = "#FFFFFF";
             onboarding.pages = std::vector<core::Page>{page};
             config().onboarding = onboarding;
             return ui::Node(app::OnBoardingScreen(
                 {.onDismiss = [](const std::optional<std::string>&) {}, .networkManagerService = net}));
         },
         16},
        {"offline screen",
         [&] {
             config().noInternetData =
                 core::NoInternetData{.pages = std::vector<core::Page>{page}, .bgColor = "#FFFFFF"};
             return ui::Node(app::NoInternetScreen({.onDismiss = [] {}, .networkManagerService = net}));
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count so far is the baseline, so only warnings logged while this case is shown can
        // fail it.
        const int warnings = desktop_test::loggedWarnings();
        show(c.screen());
        // The label must also be mapped: a copy of the text that is not on show would have no
        // useful position.
        GtkWidget* label = findWidget(host_->widget(), [&](GtkWidget* w) {
            return GTK_IS_LABEL(w) && gtk_label_get_text(GTK_LABEL(w)) == text && gtk_widget_get_mapped(w);
        });
        ASSERT_NE(label, nullptr);
        const graphene_rect_t box = bounds(label);
        // With 16 px at both sides the column is 390 - 32 = 358 px, so the first line has to be at
        // least 286.4 px long; without padding the limits are 390 and 312.
        const double column = 390 - 2 * c.padding;
        EXPECT_NEAR(box.origin.x, c.padding, 1);
        EXPECT_NEAR(box.origin.x + box.size.width, 390 - c.padding, 1);
        const auto lines = desktop_test::shownLines(label);
        ASSERT_GE(lines.size(), 2u) << "wider than the screen, it wraps";
        EXPECT_GE(lines[0].width, 0.8 * column) << lines[0].text;
        EXPECT_LE(lines[0].width, column) << lines[0].text;
        for (const auto& line : lines) EXPECT_EQ(line.added, 0) << line.text;

        // On the screen: the leftmost pixel of the text, against the white
        // behind it, is where its widest line at the column's width starts,
        // centred in the column.
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window_)));
        // Half of what the widest line leaves free lies to its left: a line of 340 px in the 358
        // px column would start at 16 + 9 = 25.
        const int widest = widestLineAt(label, static_cast<int>(column));
        // Starts one past the last column and only gets smaller: each row is searched no further
        // than the best column so far. If no text was drawn it stays at 390 and the comparison
        // below fails.
        int first = 390;
        for (int y = static_cast<int>(box.origin.y); y < static_cast<int>(box.origin.y + box.size.height); ++y) {
            const auto row = desktop_test::windowPixelRow(window_, 0, y, 390);
            ASSERT_EQ(row.size(), 390u);
            for (int x = 0; x < first; ++x)
                if (row[static_cast<std::size_t>(x)] != 0xFFFFFFu) first = x;
        }
        EXPECT_NEAR(first, c.padding + (column - widest) / 2, 2) << "the first pixel column of the text";
        EXPECT_EQ(desktop_test::loggedWarnings(), warnings);
        // For a person to look at.
        const fs::path artifacts = TWK_DISPLAY_ARTIFACTS;
        fs::create_directories(artifacts);
        std::string file = std::string("page-text-") + c.name + ".png";
        // Spaces in the case's name become hyphens, so "offline screen" is saved as
        // page-text-offline-screen.png.
        std::replace(file.begin(), file.end(), ' ', '-');
        EXPECT_TRUE(saveWidgetPng(GTK_WIDGET(window_), (artifacts / file).string()));

        host_.reset();
        // The member is cleared as the window is destroyed, so TearDown does not destroy it a
        // second time after the last case. The next case builds its own window in show().
        gtk_window_destroy(std::exchange(window_, nullptr));
        drain();
    }
}

}  // namespace
}  // namespace twk::platform::desktop
