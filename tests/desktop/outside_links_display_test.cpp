// A site's links to other sites against the real engine, clicked with the
// pointer under Xvfb: the link rules keep the site in the app and send other
// sites outside or to the in-app browser, and the desktop's opener (in its
// test mode, which writes down each address instead of starting a program)
// and in-app browser receive each address as the engine has it, also one that
// a strict URL parser refuses. Needs a display
// (run under xvfb-run; ctest does, label e2e).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WebView/WebViewCoordinator.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/XInput.h"
#include "platform/Services.h"
#include "platform/desktop/system/DesktopSystemServices.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/headless/Doubles.h"
#include "support/FixtureServer.h"

namespace twk::platform::desktop {
namespace {

using desktop_test::readLines;
using desktop_test::spinUntil;
using desktop_test::writeFile;

// Links of a shop's page as sites write them: a "%" that starts no escape
// ("50%off", "%zz", a query that ends in "%"), "|" in map and chart links, and
// a mail link with the same.
const std::vector<std::string> kLinks = {
    "https://shop.example/sale-50%off",
    "https://shop.example/a%zz",
    "https://shop.example/q?x=%",
    "https://maps.example/a|b",
    "https://charts.example/chart?chd=t:10|20|30&chl=May|June",
    "mailto:sales@shop.example?subject=50%off|now",
};

// The site's page of links in the app's web view, its navigations decided by
// the app's policy with the given link rules for other sites; the system opener
// and the in-app browser are the desktop's own.
class DisplayOutsideLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_test::haveDisplay()) << "these tests need a display: run them under xvfb-run";
        std::filesystem::create_directories(temp / "site");
        ASSERT_TRUE(server.start(temp / "site")) << "the fixture server did not start";
    }
    void TearDown() override {
        if (window) {
            gtk_window_set_child(window, nullptr);
            gtk_window_destroy(window);
            g_object_unref(window);
        }
        core::TarnwickConfig::sharedConfig.reset();
        core::TarnwickCore::viewController.reset();
    }

    // Shows a page with one link a line to each of `links`; the site stays in
    // the app and every other http or https link goes where `otherSites` says.
    void showLinks(const std::vector<std::string>& links, core::LinkHandleType otherSites) {
        std::string body;
        for (std::size_t i = 0; i < links.size(); ++i)
            body +=
                "<a id=\"l" + std::to_string(i) + "\" href=\"" + links[i] + "\">link " + std::to_string(i) + "</a>\n";
        writeFile(temp / "site" / "shop.html", R"(<!doctype html><style>
  a { display: block; width: 300px; height: 40px; margin: 4px; background: #ddd; }
</style><body>)" + body + "</body>");

        Services s = desktop_test::hostServices();
        s.console = console;
        s.system = std::make_shared<DesktopSystemServices>(DesktopSystemServices::Options{
            .console = console, .application = nullptr, .openUrlRecord = temp / "opened.txt"});
        presenter = std::make_shared<GtkPresenter>(GtkPresenter::Options{.queue = std::make_shared<GLibMainQueue>(),
                                                                         .console = console,
                                                                         .mainWindow = [this] { return window; },
                                                                         .system = s.system});
        s.presenter = presenter;
        auto factory = std::make_shared<DesktopWebViewFactory>(DesktopWebViewFactory::Options{.ephemeral = true});
        s.webViews = factory;
        scope.emplace(std::move(s));

        core::TarnwickConfigData config;
        core::RegexInternalExternal rules;
        rules.rules = std::vector<core::RegexInternalExternalRule>{
            {"^http://127\\.0\\.0\\.1:" + std::to_string(server.port()) + "/", core::LinkHandleType::twkInternal},
            {"^https?://", otherSites}};
        config.regexInternalExternal = rules;
        core::TarnwickConfig::sharedConfig = config;
        core::TarnwickCore::viewController = std::make_shared<int>(0);

        coordinator = std::make_shared<app::WebViewCoordinator>();
        view = factory->makeGtkWebView(WebViewConfiguration{});
        view->setNavigationDelegate(coordinator);
        window = GTK_WINDOW(gtk_window_new());
        g_object_ref_sink(window);
        gtk_window_set_default_size(window, 400, 500);
        gtk_window_set_child(window, view->widget());
        gtk_window_present(window);

        bool loaded = false;
        const auto observer = view->addObserver(WebViewProperty::estimatedProgress, [&](WebViewPort& w) {
            if (w.estimatedProgress() >= 1.0 && w.url() == page()) loaded = true;
        });
        view->load(UrlRequest{.url = page()});
        const bool loadedInTime = spinUntil([&] { return loaded; });
        view->removeObserver(observer);
        ASSERT_TRUE(loadedInTime) << "the shop's page did not load";
        ASSERT_TRUE(desktop_test::waitForPaint(view->widget()));
        // The engine's own text of each link is what a click sends.
        for (std::size_t i = 0; i < links.size(); ++i)
            EXPECT_EQ(evaluate("document.getElementById('l" + std::to_string(i) + "').href"), links[i]);
    }

    std::string page() const { return server.url("/shop.html"); }

    nlohmann::json evaluate(const std::string& script) {
        const auto result = desktop_test::evaluateAndWait(*view, script);
        EXPECT_TRUE(result) << script;
        return result && result->value ? *result->value : nlohmann::json();
    }

    // A click with the pointer in the middle of link `i`.
    void click(std::size_t i) {
        const auto box = evaluate("(() => { const r = document.getElementById('l" + std::to_string(i) +
                                  "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
        graphene_point_t at{}, inWindow{};
        at.x = box.at(0).get<float>();
        at.y = box.at(1).get<float>();
        ASSERT_TRUE(gtk_widget_compute_point(view->widget(), GTK_WIDGET(window), &at, &inWindow));
        ASSERT_TRUE(desktop_test::sendClick(window, inWindow.x, inWindow.y, 1));
    }

    // Whether the app said it dropped or refused an address.
    bool dropped() const {
        for (const auto& line : console->lines())
            for (const char* word : {"dropped", "not handing", "not opening"})
                if (line.find(word) != std::string::npos) return true;
        return false;
    }

    desktop_test::TempFolder temp;
    test_support::FixtureServer server;
    std::shared_ptr<headless::RecordingConsole> console = std::make_shared<headless::RecordingConsole>();
    std::shared_ptr<GtkPresenter> presenter;
    std::optional<app::testing::AppServicesScope> scope;
    std::shared_ptr<app::WebViewCoordinator> coordinator;
    std::shared_ptr<GtkWebView> view;
    GtkWindow* window = nullptr;
};

TEST_F(DisplayOutsideLinks, TheSitesLinksOpenOutsideAsTheSiteWroteThem) {
    ASSERT_NO_FATAL_FAILURE(showLinks(kLinks, core::LinkHandleType::twkExternal));
    const auto opened = [&] { return readLines(temp / "opened.txt"); };
    for (std::size_t i = 0; i < kLinks.size(); ++i) {
        SCOPED_TRACE(kLinks[i]);
        ASSERT_NO_FATAL_FAILURE(click(i));
        // Whatever the app drops ends the wait at once.
        ASSERT_TRUE(spinUntil([&] { return opened().size() > i || dropped(); }))
            << "the click opened nothing: " << ::testing::PrintToString(console->lines());
        ASSERT_FALSE(dropped()) << ::testing::PrintToString(console->lines());
    }
    EXPECT_EQ(opened(), kLinks);
    EXPECT_EQ(view->url(), page()) << "the site stays in the app";
}

// A link the rules send to the in-app browser opens it on the address as the
// site wrote it, "|" and a "%" that starts no escape kept.
TEST_F(DisplayOutsideLinks, TheInAppBrowserOpensTheSitesLinkAsTheSiteWroteIt) {
    const std::string link = server.url("/charts/a|b?chd=t:10|20&off=50%", "localhost");
    ASSERT_NO_FATAL_FAILURE(showLinks({link}, core::LinkHandleType::twkInApp));
    ASSERT_NO_FATAL_FAILURE(click(0));
    ASSERT_TRUE(spinUntil([&] { return !presenter->browserWindows().empty() || dropped(); }))
        << "the click opened nothing: " << ::testing::PrintToString(console->lines());
    ASSERT_FALSE(dropped()) << ::testing::PrintToString(console->lines());
    ASSERT_EQ(presenter->browserWindows().size(), 1u);
    GtkWidget* browser = GTK_WIDGET(presenter->browserWindows()[0]);
    auto* web =
        WEBKIT_WEB_VIEW(desktop_test::findWidget(browser, [](GtkWidget* w) { return WEBKIT_IS_WEB_VIEW(w) != 0; }));
    ASSERT_NE(web, nullptr);
    EXPECT_STREQ(webkit_web_view_get_uri(web), link.c_str());
    EXPECT_EQ(view->url(), page()) << "the site stays where it was";
    gtk_window_destroy(presenter->browserWindows()[0]);
}

}  // namespace
}  // namespace twk::platform::desktop
