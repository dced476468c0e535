// The main screen drawn by the GTK host over the real web view on the demo
// site (run under xvfb-run: the ctest entry labelled e2e). Without a display
// the test skips. Each layer is found by its widget; a screenshot of each
// demo page is saved in the build folder (display-artifacts).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "AppServices.h"
#include "CommonUIComponents/BottomNavigationBar.h"
#include "CommonUIComponents/PageLoadingIndicator.h"
#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "TarnwickScreens/Components/BannerAdView.h"
#include "TarnwickScreens/Components/FloatingActionButton.h"
#include "TarnwickScreens/Components/MurmelWidget.h"
#include "TarnwickScreens/MainScreen/MainScreen.h"
#include "TarnwickScreens/OfferCard/OfferCardView.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "WebView/MainWebView.h"
#include "WebView/WebViewCoordinator.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "platform/Services.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"
#include "ui/gtk/FontAwesomeIcons.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/WidgetSnapshot.h"

namespace twk::platform::desktop {
namespace {

namespace fs = std::filesystem;

// Gives the whole file as text, or an empty string when it cannot be opened.
std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Walks one window through the states of the demo: first page, load in progress, offer card, page
// 2 with its banner. Each step builds on the one before, so their order matters. The web view and
// the configuration are set in statics of the core, which the end of the test clears again.
TEST(DisplayMainScreen, EveryLayerOfTheDemoPagesIsOnScreen) {
    // Skips before any shared state is set, so there is nothing to undo.
    if (!gtk_init_check()) GTEST_SKIP() << "no display; the e2e ctest entry runs this under xvfb-run";
    Services s = desktop_test::hostServices();
    s.console = std::make_shared<StdoutConsole>();
    s.clock = std::make_shared<SystemClock>();
    s.icons = std::make_shared<FontAwesomeIcons>(1.0);
    // The offer card's image comes through the app's URL loader.
    s.urlLoader = std::make_shared<net::CurlUrlLoader>(net::CurlUrlLoader::Options{});
    // A phone's frame: a status bar and a home-indicator area.
    const EdgeInsets phone{47, 0, 34, 0};
    // The window's default size and the host's safe area below repeat this size and these insets;
    // a change to one belongs in all.
    s.windows = std::make_shared<PreviewWindowEnvironment>(Size{390, 844}, phone, 2.0);
    // The services are handed over here, so the replacements above have to come first.
    app::testing::AppServicesScope scope(s);
    const fs::path demo = fs::path(TWK_SOURCE_DIR) / "examples" / "demo";
    app::appServices().imageResources = demo;

    // Declared before the server, so it is destroyed after it: the served folder outlives the
    // server.
    desktop_test::TempFolder temp;
    fs::copy(demo / "site", temp.path() / "site", fs::copy_options::recursive);
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(temp.path() / "site"));
    std::string config = readText(demo / "config.template.json");
    // The port is known only once the server has started. The 6 in the replacement is the length
    // of the placeholder, and the search ends because a number never contains it.
    for (auto at = config.find("@PORT@"); at != std::string::npos; at = config.find("@PORT@"))
        config.replace(at, 6, std::to_string(server.port()));
    desktop_test::writeFile(temp.path() / "config.json", config);
    // The file must be named before the load, which fills the shared configuration asserted below.
    core::TarnwickConfig::setConfigFile(temp.path() / "config.json");
    core::TarnwickConfig::shared().loadAppConfig();
    ASSERT_TRUE(core::TarnwickConfig::sharedConfig);
    // A copy, so the screen's configuration does not hang on the shared one that is reset at the
    // end.
    const core::TarnwickConfigData appConfig = *core::TarnwickConfig::sharedConfig;

    DesktopWebViewFactory factory(DesktopWebViewFactory::Options{.ephemeral = true});
    auto coordinator = std::make_shared<app::WebViewCoordinator>();
    WebViewConfiguration configuration;
    // The handler is added before the view is made from this configuration.
    configuration.userContentController->add(coordinator, app::kTarnwickInterface);
    std::shared_ptr<GtkWebView> web = factory.makeGtkWebView(configuration);
    web->setNavigationDelegate(coordinator);
    coordinator->startObserving(*web);
    core::TarnwickCore::webView = web;

    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 390, 844);
    GtkHostOptions options;
    options.resources = demo;
    options.safeArea = phone;
    // The cast fails for a port that is not the GTK view; a label then takes its place, so the
    // screen still gets a widget.
    options.platformViews["WebView"] = [](const ui::PlatformViewArgs& args) -> GtkWidget* {
        auto view = std::dynamic_pointer_cast<GtkWebView>(args.as<WebViewPort>());
        return view ? view->widget() : gtk_label_new("no web view");
    };
    // An empty box takes the place of the ad. The check on the banner looks at the frame around
    // it, not at the ad.
    options.platformViews[app::kBannerPlatformViewType] = [](const ui::PlatformViewArgs&) {
        return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    };
    app::loadUrl(*web, server.url("/index.html"));
    auto host = std::make_unique<GtkHost>(
        window,
        app::MainScreen(
            app::mainScreenArgs(ui::Binding<std::shared_ptr<WebViewPort>>::constant(web), coordinator, appConfig)),
        options);
    gtk_window_present(window);

    // On screen means found, mapped and larger than zero both ways. The widget is looked up anew
    // each time, since layers come and go, and the host must still exist when this is called.
    auto shown = [&](const char* id) {
        GtkWidget* w = host->widgetById(id);
        return w && gtk_widget_get_mapped(w) && gtk_widget_get_width(w) > 0 && gtk_widget_get_height(w) > 0;
    };
    const fs::path artifacts = TWK_DISPLAY_ARTIFACTS;
    fs::create_directories(artifacts);
    auto screenshot = [&](const char* name) {
        // The new layers are laid out and drawn before they are pictured.
        EXPECT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(window))) << name;
        EXPECT_TRUE(saveWidgetPng(GTK_WIDGET(window), (artifacts / name).string()))
            << name << ": window " << gtk_widget_get_width(GTK_WIDGET(window)) << " x "
            << gtk_widget_get_height(GTK_WIDGET(window)) << ", mapped " << gtk_widget_get_mapped(GTK_WIDGET(window));
    };

    // The first page: tab bar, floating button and chat button by the demo's rules.
    ASSERT_TRUE(desktop_test::spinUntil(
        [&] { return coordinator->progress.get() >= 1.0 && shown(app::kBottomNavigationBarId); }, 30))
        << "the demo page did not load: progress " << coordinator->progress.get() << ", URL "
        << web->url().value_or("(none)");
    // Each layer gets its own wait of up to five seconds, and the failure names the one that is
    // missing.
    for (const char* id :
         {app::kMainScreenBackdropId, app::kMainScreenColumnId, app::kMainScreenPageAreaId, app::kStatusBarBandId,
          app::kBottomNotchBandId, app::kBottomNavigationBarId, app::kFabId, app::kMurmelWidgetId})
        EXPECT_TRUE(desktop_test::spinUntil([&] { return shown(id); }, 5)) << id;
    // Checked once without a wait, which means something only because the page and its other
    // layers are already up.
    EXPECT_FALSE(shown(app::kSecondaryBarPillId)) << "the menu bar's rule is for page 2";
    EXPECT_TRUE(desktop_test::spinUntil([&] { return !host->widgetById(app::kMainScreenTouchBlockerId); }, 5))
        << "a loaded page takes touches";

    // A load in progress (as the engine reports it): indicator and touch block.
    coordinator->progress = 0.3;
    EXPECT_TRUE(desktop_test::spinUntil(
        [&] { return shown(app::kProgressTrackId) && shown(app::kMainScreenTouchBlockerId); }, 5));
    screenshot("main-screen-loading.png");
    // Ends the load that was set by hand, so the steps that follow see a loaded page again.
    coordinator->progress = 1.0;
    EXPECT_TRUE(desktop_test::spinUntil([&] { return !shown(app::kProgressTrackId); }, 5));

    // The demo page's offer-card button.
    web->evaluateJavaScript("document.getElementById('offerCard').click()");
    EXPECT_TRUE(desktop_test::spinUntil([&] { return shown(app::kOfferCardBackdropId); }, 10))
        << "no offer card after the page's button";
    screenshot("main-screen-offer-card.png");

    // Calls the page's own function, so the request to hide takes the same way through the bridge
    // as one from the demo.
    web->evaluateJavaScript("post({action: 'hideOfferCard'})");
    EXPECT_TRUE(desktop_test::spinUntil([&] { return !shown(app::kOfferCardBackdropId); }, 10));

    // Page 2: menu bar, no floating button; the banner once the ad service says so.
    web->evaluateJavaScript("location.href = 'page2.html'");
    // A real page load, hence the longer wait. Once the menu bar shows, the rules of page 2 are in
    // force, and the checks below that do not wait rely on it.
    EXPECT_TRUE(desktop_test::spinUntil([&] { return shown(app::kSecondaryBarPillId); }, 20));
    s.notifications->post(core::NotificationNames::displayBannerAd);
    EXPECT_TRUE(desktop_test::spinUntil([&] { return shown(app::kBannerFrameId); }, 5));
    EXPECT_FALSE(shown(app::kFabId));
    EXPECT_TRUE(shown(app::kBottomNavigationBarId));
    screenshot("main-screen-page2.png");

    // The host goes before the window it was built on. The loop then lets GTK finish what the
    // destruction left pending, in at most 1000 turns, so a source that is always ready cannot
    // hang the test.
    host.reset();
    gtk_window_destroy(window);
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
    // Statics outlive the test: without these resets the view and the configuration, whose file
    // lies in the temporary folder, would reach the next test in the process.
    core::TarnwickCore::webView.reset();
    core::TarnwickConfig::setConfigFile(std::nullopt);
    core::TarnwickConfig::sharedConfig.reset();
}

}  // namespace
}  // namespace twk::platform::desktop
