// A site's links to other sites against the real engine, clicked with the
// pointer under Xvfb: the link rules keep the site in the app and send other
// sites outside, and the desktop's opener (in its test mode, which writes down
// each address instead of starting a program) receives each address as the
// engine has it, also one that a strict URL parser refuses. Needs a display
// (run under xvfb-run; ctest does, label e2e).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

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

TEST(DisplayOutsideLinks, TheSitesLinksOpenOutsideAsTheSiteWroteThem) {
    ASSERT_TRUE(desktop_test::haveDisplay()) << "these tests need a display: run them under xvfb-run";
    desktop_test::TempFolder temp;
    std::filesystem::create_directories(temp / "site");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(temp / "site")) << "the fixture server did not start";
    std::string links;
    for (std::size_t i = 0; i < kLinks.size(); ++i)
        links += "<a id=\"l" + std::to_string(i) + "\" href=\"" + kLinks[i] + "\">link " + std::to_string(i) + "</a>\n";
    writeFile(temp / "site" / "shop.html", R"(<!doctype html><style>
  a { display: block; width: 300px; height: 40px; margin: 4px; background: #ddd; }
</style><body>)" + links + "</body>");

    Services s = desktop_test::hostServices();
    auto console = std::make_shared<headless::RecordingConsole>();
    s.console = console;
    s.system = std::make_shared<DesktopSystemServices>(DesktopSystemServices::Options{
        .console = console, .application = nullptr, .openUrlRecord = temp / "opened.txt"});
    auto factory = std::make_shared<DesktopWebViewFactory>(DesktopWebViewFactory::Options{.ephemeral = true});
    s.webViews = factory;
    app::testing::AppServicesScope scope(std::move(s));

    // The site stays in the app; every other site goes outside.
    core::TarnwickConfigData config;
    core::RegexInternalExternal rules;
    rules.rules = std::vector<core::RegexInternalExternalRule>{
        {"^http://127\\.0\\.0\\.1:" + std::to_string(server.port()) + "/", core::LinkHandleType::twkInternal},
        {"^https?://", core::LinkHandleType::twkExternal}};
    config.regexInternalExternal = rules;
    core::TarnwickConfig::sharedConfig = config;
    core::TarnwickCore::viewController = std::make_shared<int>(0);

    auto coordinator = std::make_shared<app::WebViewCoordinator>();
    auto view = factory->makeGtkWebView(WebViewConfiguration{});
    view->setNavigationDelegate(coordinator);
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    g_object_ref_sink(window);
    gtk_window_set_default_size(window, 400, 500);
    gtk_window_set_child(window, view->widget());
    gtk_window_present(window);

    const std::string page = server.url("/shop.html");
    bool loaded = false;
    const auto observer = view->addObserver(WebViewProperty::estimatedProgress, [&](WebViewPort& w) {
        if (w.estimatedProgress() >= 1.0 && w.url() == page) loaded = true;
    });
    view->load(UrlRequest{.url = page});
    ASSERT_TRUE(spinUntil([&] { return loaded; })) << "the shop's page did not load";
    view->removeObserver(observer);
    ASSERT_TRUE(desktop_test::waitForPaint(view->widget()));

    const auto evaluate = [&](const std::string& script) {
        std::optional<ScriptResult> result;
        view->evaluateJavaScript(script, [&](const ScriptResult& r) { result = r; });
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); })) << script;
        return result && result->value ? *result->value : nlohmann::json();
    };
    // The engine's own text of each link is what a click sends.
    for (std::size_t i = 0; i < kLinks.size(); ++i)
        EXPECT_EQ(evaluate("document.getElementById('l" + std::to_string(i) + "').href"), kLinks[i]);

    const auto opened = [&] { return readLines(temp / "opened.txt"); };
    const auto dropped = [&] {
        for (const auto& line : console->lines())
            if (line.find("dropped") != std::string::npos || line.find("not handing") != std::string::npos) return true;
        return false;
    };
    for (std::size_t i = 0; i < kLinks.size(); ++i) {
        SCOPED_TRACE(kLinks[i]);
        const auto box = evaluate("(() => { const r = document.getElementById('l" + std::to_string(i) +
                                  "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
        graphene_point_t at{}, inWindow{};
        at.x = box.at(0).get<float>();
        at.y = box.at(1).get<float>();
        ASSERT_TRUE(gtk_widget_compute_point(view->widget(), GTK_WIDGET(window), &at, &inWindow));
        ASSERT_TRUE(desktop_test::sendClick(window, inWindow.x, inWindow.y, 1));
        // Whatever the app drops ends the wait at once.
        ASSERT_TRUE(spinUntil([&] { return opened().size() > i || dropped(); }))
            << "the click opened nothing: " << ::testing::PrintToString(console->lines());
        ASSERT_FALSE(dropped()) << ::testing::PrintToString(console->lines());
    }
    EXPECT_EQ(opened(), kLinks);
    EXPECT_EQ(view->url(), page) << "the site stays in the app";

    gtk_window_set_child(window, nullptr);
    gtk_window_destroy(window);
    g_object_unref(window);
    core::TarnwickConfig::sharedConfig.reset();
    core::TarnwickCore::viewController.reset();
}

}  // namespace
}  // namespace twk::platform::desktop
