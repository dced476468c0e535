// Every control of the app's screens answers a real pointer click and the
// keyboard, driven by real X events under Xvfb (desktop/XInput.h): what lies
// over a control (a border drawn over a button) must not take its clicks, Tab
// moves through the controls in reading order with the focus ring, Enter and
// Space activate them, and a web view drawn beneath the screens takes no key.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppServices.h"
#include "CommonUIComponents/BottomNavigationBar.h"
#include "TarnwickScreens/Components/FloatingActionButton.h"
#include "TarnwickScreens/ConnectivityStatus.h"
#include "TarnwickScreens/NoInternetScreen.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreenHeader.h"
#include "TarnwickScreens/OnBoardingScreen/Components/ActionButtons.h"
#include "TarnwickScreens/OnBoardingScreen/Components/CustomPageControl.h"
#include "TarnwickScreens/OnBoardingScreen/OnBoardingScreen.h"
#include "TarnwickScreens/SecondaryNavigation/SecBottomNavExpandedView.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "desktop/GtkHostFixture.h"
#include "desktop/PointerClick.h"
#include "desktop/XInput.h"
#include "support/FixtureServer.h"
#include "ui/gtk/FontAwesomeIcons.h"

namespace twk::platform::desktop::gtk_host_test {
namespace {

namespace fs = std::filesystem;

// The screens of the table, one at a time in one window.
enum Screen : int { kOnboarding, kOffline, kChrome, kHeader, kAlert };

// Onboarding with two pages (the first with the skip button), dots and one
// action button, as the demo configures it.
core::Onboarding twoPageOnboarding() {
    core::Onboarding onboarding;
    onboarding.bgColor = "#1E2A38";
    onboarding.pages = std::vector<core::Page>{
        {.elements = std::vector<core::Element>{{.type = core::ElementType::text, .value = "First page"}},
         .showSkipButton = true},
        {.elements = std::vector<core::Element>{{.type = core::ElementType::text, .value = "Second page"}}}};
    onboarding.pageIndicator = core::PageIndicator{.activeColor = "#F2A13B"};
    onboarding.skipButton =
        core::ButtonData{.text = "Skip", .btnBgColor = "#1E2A38", .borderColor = "#FFFFFF", .borderWidth = 1};
    onboarding.actionButtons = std::vector<core::ButtonData>{{.text = "Get started",
                                                              .btnBgColor = "#F2A13B",
                                                              .borderColor = "#FFFFFF",
                                                              .url = "https://a.test/",
                                                              .borderWidth = 2}};
    return onboarding;
}

class DisplayPointerAndKeys : public DisplayGtkHost {
protected:
    void SetUp() override {
        DisplayGtkHost::SetUp();
        if (IsSkipped()) return;
        platform::services().icons = std::make_shared<FontAwesomeIcons>(1.0);
        const fs::path resources = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
        app::appServices().imageResources = resources;
        core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
        auto& config = *core::TarnwickConfig::sharedConfig;
        config.onboarding = twoPageOnboarding();
        config.noInternetData = core::NoInternetData{
            .actionButtons = std::vector<core::ButtonData>{{.text = "Retry", .btnBgColor = "#0671D2"}}};
        config.downloadFileManager = core::DownloadFileManager{.enable = true};
        net_->isConnected.set(true);
        options_.resources = resources;
    }
    void TearDown() override {
        core::TarnwickConfig::sharedConfig.reset();
        DisplayGtkHost::TearDown();
    }

    // One window showing the screen the model's count names; `log` gets what
    // each control did.
    GtkHost& showScreens() {
        core::StickyFooterData tabs;
        tabs.regEx = ".*";
        tabs.tabs = {{"fas fa-home", "https://s.test/", std::string("Home")},
                     {"fas fa-bell", "https://s.test/inbox", std::string("Inbox")}};
        core::SecondaryFooterMenu menu;
        menu.items.emplace();
        for (const char* label : {"One", "Two", "Three", "Four"})
            menu.items->push_back(core::SecondaryFooterMenuItem{label, {}, {}});
        core::FABDataItem fab;
        fab.fileName = "share.png";
        fab.bgColor = "#8043A047";
        fab.shape = core::FABShape::circular;
        fab.url = "https://s.test/fab";
        auto net = net_;
        auto model = model_;
        auto* log = &log_;
        return show(
            ui::Node(Fn<90>([=](ui::Context& cx) -> ui::Node {
                const auto url = ui::Binding<std::optional<std::string>>::constant("https://s.test/");
                switch (cx.observe(*model).count.get()) {
                    case kOnboarding:
                        return app::OnBoardingScreen({.onDismiss =
                                                          [log](const std::optional<std::string>& to) {
                                                              log->push_back("left onboarding for " +
                                                                             to.value_or("(none)"));
                                                          },
                                                      .networkManagerService = net});
                    case kOffline:
                        return app::NoInternetScreen(
                            {.showDownloadScreen =
                                 [log](const app::NotificationScreenConfig&) { log->push_back("downloads"); },
                             .onDismiss = [log] { log->push_back("offline closed"); },
                             .networkManagerService = net});
                    case kChrome:
                        return ui::VStack(
                            {.spacing = 0},
                            app::SecBottomNavExpandedView({.screenHeight = 400,
                                                           .screenWidth = 390,
                                                           .data = menu,
                                                           .onItemClick =
                                                               [log](const core::SecondaryFooterMenuItem& item) {
                                                                   log->push_back("sheet " + item.label.value_or(""));
                                                               }}),
                            app::FloatingActionButton(
                                fab, [log](const std::optional<std::string>& to) { log->push_back("fab " + *to); }),
                            app::SecondaryBottomNavBar(
                                {.data = menu,
                                 .currentUrl = url,
                                 .screenWidth = 390,
                                 .onItemClick =
                                     [log](const core::SecondaryFooterMenuItem& item) {
                                         log->push_back("menu " + item.label.value_or(""));
                                     },
                                 .onExpandIconClick = [log] { log->push_back("menu expanded"); }}),
                            app::BottomNavigationBar({.bottomSafeArea = true,
                                                      .data = tabs,
                                                      .screenWidth = 390,
                                                      .currentUrl = url,
                                                      .onItemClick = [log](const core::StickyFooterButton& tab) {
                                                          log->push_back("tab " + tab.link);
                                                      }}));
                    case kHeader:
                        return ui::VStack(app::NotificationScreenHeader(
                                              {.title = "Inbox", .onIconClick = [log] { log->push_back("back"); }}),
                                          ui::Spacer());
                    default:
                        return ui::Text("Body").alert(
                            ui::bind(model, &Model::flag),
                            {.title = "Delete Item",
                             .buttons = {{.label = "Delete",
                                          .role = ui::AlertButton::Role::destructive,
                                          .action = [log] { log->push_back("deleted"); }},
                                         ui::AlertButton::cancel([log] { log->push_back("cancelled"); })}});
                }
            })),
            {390, 844}, {}, options_);
    }
    void showScreen(Screen screen) {
        model_->count = screen;
        model_->flag = screen == kAlert;
        settle();
    }
    // The `nth` widget named `id` (an accessibility id) or control (a button,
    // a tapped view) whose first label reads `id`, in the host's window or
    // its alert.
    GtkWidget* control(const std::string& id, std::size_t nth = 0) {
        std::vector<GtkWidget*> found;
        for (GtkWidget* top : {host_->widget(), host_->alertDialog()})
            desktop_test::findWidget(top, [&](GtkWidget* w) {
                const bool named = gtk_widget_get_name(w) == id;
                const bool labelled = (GTK_IS_BUTTON(w) || gtk_widget_has_css_class(w, "twk-focusable")) &&
                                      desktop_test::labelText(w) == id;
                if (named || labelled) found.push_back(w);
                return false;
            });
        return nth < found.size() ? found[nth] : nullptr;
    }

    std::shared_ptr<app::ConnectivityStatus> net_ = std::make_shared<app::ConnectivityStatus>();
    std::shared_ptr<Model> model_ = std::make_shared<Model>();
    std::vector<std::string> log_;
    GtkHostOptions options_;
};

struct Control {
    const char* screen;
    Screen shows;
    std::string id;  // accessibility id or button label
    std::size_t nth;
    std::string did;  // the log's last line after it is used
};

const Control kControls[] = {
    {"onboarding", kOnboarding, app::kSkipButtonId, 0, "left onboarding for (none)"},
    {"onboarding", kOnboarding, app::kActionButtonId, 0, "left onboarding for https://a.test/"},
    {"offline", kOffline, app::kRetryButtonId, 0, "offline closed"},
    {"offline", kOffline, app::kOfflineDownloadsButtonId, 0, "downloads"},
    {"tab bar", kChrome, app::bottomNavTabId(1), 0, "tab https://s.test/inbox"},
    {"menu bar", kChrome, app::kExpandButtonId, 0, "menu expanded"},
    {"menu bar", kChrome, "Three", 0, "menu Three"},
    {"menu sheet", kChrome, app::kMenuCellInitialId, 2, "sheet Three"},
    {"floating button", kChrome, app::kFabId, 0, "fab https://s.test/fab"},
    {"inbox and downloads header", kHeader, app::kHeaderBackButtonId, 0, "back"},
    {"alert", kAlert, "Delete", 0, "deleted"},
};

TEST_F(DisplayPointerAndKeys, EveryControlAnswersARealClick) {
    showScreens();
    for (const auto& c : kControls) {
        SCOPED_TRACE(std::string(c.screen) + ": " + c.id);
        showScreen(c.shows);
        GtkWidget* w = control(c.id, c.nth);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(desktop_test::waitForPaint(w));
        log_.clear();
        ASSERT_TRUE(desktop_app::clickCentreOf(w));
        EXPECT_TRUE(spinUntil([&] { return !log_.empty(); }, 10));
        EXPECT_EQ(log_, std::vector<std::string>{c.did});
    }
    // The onboarding's dots: a click on the second shows the second page.
    showScreen(kOnboarding);
    GtkWidget* dot = control(app::kPageDotId, 1);
    ASSERT_NE(dot, nullptr);
    ASSERT_TRUE(desktop_app::clickCentreOf(dot));
    EXPECT_TRUE(spinUntil([&] { return control("Second page") || control(app::kSkipButtonId) == nullptr; }, 10));
    EXPECT_EQ(control(app::kSkipButtonId), nullptr) << "the second page has no skip button";
}

TEST_F(DisplayPointerAndKeys, TabReachesEveryControlInReadingOrderAndEnterAndSpaceUseIt) {
    showScreens();
    struct Case {
        const char* screen;
        Screen shows;
        std::vector<std::string> order;  // controls, in the order Tab reaches them
        guint key;                       // pressed on the last one
        std::string did;
    };
    const Case cases[] = {
        {"onboarding",
         kOnboarding,
         {app::kSkipButtonId, app::kPageDotId, app::kPageDotId, app::kActionButtonId},
         GDK_KEY_Return,
         "left onboarding for https://a.test/"},
        {"offline", kOffline, {app::kRetryButtonId, app::kOfflineDownloadsButtonId}, GDK_KEY_space, "downloads"},
        {"inbox and downloads header", kHeader, {app::kHeaderBackButtonId}, GDK_KEY_space, "back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        showScreen(c.shows);
        gtk_window_set_focus(window_, nullptr);  // as a screen that has just come in front
        std::size_t dots = 0;
        GtkWidget* last = nullptr;
        for (const auto& id : c.order) {
            GtkWidget* expected = control(id, id == app::kPageDotId ? dots++ : 0);
            ASSERT_NE(expected, nullptr) << id;
            ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Tab));
            EXPECT_TRUE(spinUntil(
                [&] {
                    GtkWidget* f = gtk_window_get_focus(window_);
                    return f && (f == expected || gtk_widget_is_ancestor(f, expected));
                },
                10))
                << id << ": the focus is on " << desktop_test::labelText(gtk_window_get_focus(window_));
            last = expected;
        }
        EXPECT_TRUE(gtk_window_get_focus_visible(window_)) << "the focus ring shows";
        log_.clear();
        GtkWidget* focus = gtk_window_get_focus(window_);
        ASSERT_TRUE(last && focus && (focus == last || gtk_widget_is_ancestor(focus, last)));
        ASSERT_TRUE(desktop_test::sendKey(window_, c.key));
        EXPECT_TRUE(spinUntil([&] { return !log_.empty(); }, 10));
        EXPECT_EQ(log_, std::vector<std::string>{c.did});
    }
}

struct SitePage {};

TEST_F(DisplayPointerAndKeys, KeysOnTheOnboardingNeverReachTheSiteDrawnBeneathIt) {
    // The site's links report to the server when followed.
    desktop_test::TempFolder folder;
    const fs::path report = folder / "requests.txt";
    fs::create_directories(folder / "site");
    desktop_test::writeFile(folder / "site" / "index.html",
                            "<body style='background:#20C040'><a href='/beacon/one'>One</a> "
                            "<a href='/beacon/two'>Two</a></body>");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site", {"--report-file", report.string()}));
    WebKitWebView* web = nullptr;
    bool loaded = false;
    options_.platformViews["WebView"] = [&](const ui::PlatformViewArgs&) {
        web = WEBKIT_WEB_VIEW(webkit_web_view_new());
        g_signal_connect(web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                         }),
                         &loaded);
        webkit_web_view_load_uri(web, server.url("/index.html").c_str());
        return GTK_WIDGET(web);
    };
    auto& host = showScreens();
    host.drawBeneath(ui::PlatformViewArgs{"WebView", std::make_shared<SitePage>(), typeid(SitePage)});
    ASSERT_TRUE(spinUntil([&] { return loaded; }, 30));
    ASSERT_TRUE(desktop_test::waitForPaint(host.widget()));
    gtk_window_set_focus(window_, nullptr);  // as when the onboarding comes in front

    // Tab, Tab, Return, three times over: whatever they reach on the
    // onboarding, never a link of the site.
    for (int round = 0; round < 3; ++round) {
        for (guint key : {GDK_KEY_Tab, GDK_KEY_Tab, GDK_KEY_Return}) ASSERT_TRUE(desktop_test::sendKey(window_, key));
        settle();
    }
    // A page loaded afterwards reaches the server after any the keys sent.
    webkit_web_view_load_uri(web, server.url("/beacon/after").c_str());
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto lines = desktop_test::readLines(report);
            return std::find(lines.begin(), lines.end(), "GET /beacon/after") != lines.end();
        },
        30));
    EXPECT_EQ(desktop_test::readLines(report), std::vector<std::string>{"GET /beacon/after"});
    EXPECT_FALSE(gtk_widget_get_can_focus(GTK_WIDGET(web))) << "drawn beneath, it takes no focus";
}

TEST_F(DisplayGtkHost, AWebViewUnderASheetOrCoverLosesTheFocusAndTabNeverReachesIt) {
    auto model = std::make_shared<Model>();  // flag: a sheet; count 1: a cover
    GtkWidget* web = nullptr;
    GtkHostOptions options;
    options.platformViews["WebView"] = [&web](const ui::PlatformViewArgs&) {
        web = webkit_web_view_new();
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(web), "<a href='#one'>One</a>", nullptr);
        return web;
    };
    auto page = std::make_shared<SitePage>();
    auto cover = [model] {
        return ui::Binding<bool>([model] { return model->count.get() == 1; }, [model](bool on) { model->count = on; });
    };
    show(ui::Node(Fn<91>([=](ui::Context& cx) {
             cx.observe(*model);
             return ui::PlatformView("WebView", page)
                 .sheet(ui::bind(model, &Model::flag), [] { return ui::Button([] {}, ui::Text("In the sheet")); })
                 .fullScreenCover(cover(), [] { return ui::Button([] {}, ui::Text("In the cover")); });
         })),
         {390, 844}, {}, options);
    ASSERT_NE(web, nullptr);
    struct Case {
        const char* name;
        bool sheet;
        int cover;
    };
    for (const Case& c : {Case{"a sheet", true, 0}, Case{"a cover", false, 1}}) {
        SCOPED_TRACE(c.name);
        model->flag = false;
        model->count = 0;
        settle();
        ASSERT_TRUE(gtk_widget_grab_focus(web)) << "in front, the page takes the keys";
        model->flag = c.sheet;
        model->count = c.cover;
        settle();
        ASSERT_TRUE(desktop_test::waitForPaint(host_->widget()));
        EXPECT_TRUE(spinUntil([&] { return !gtk_widget_has_focus(web); }, 10)) << "covered, it gives the focus up";
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(desktop_test::sendKey(window_, GDK_KEY_Tab));
            EXPECT_TRUE(spinUntil([&] { return gtk_window_get_focus(window_) != nullptr; }, 10));
            EXPECT_FALSE(gtk_widget_has_focus(web)) << "Tab " << i + 1;
            EXPECT_EQ(desktop_test::labelText(gtk_window_get_focus(window_)),
                      c.sheet ? "In the sheet" : "In the cover");
        }
    }
}

}  // namespace
}  // namespace twk::platform::desktop::gtk_host_test
