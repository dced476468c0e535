// The chat screen against the real engine: the demo's chat page served by the
// loopback fixture server, loaded by the chat component in a WebKitGTK web
// view, shown by the GTK host as a layer over the app and closed by the page.
// Needs a display (run under xvfb-run; ctest does, label e2e).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "VantlyMurmel/MurmelViewController.h"
#include "VantlyMurmel/VantlyMurmel.h"
#include "app/support/AppServicesScope.h"
#include "desktop/DesktopTestSupport.h"
#include "platform/Services.h"
#include "platform/desktop/host/GtkHost.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/headless/Doubles.h"
#include "support/FixtureServer.h"

using namespace twk;
using namespace twk::platform;
using namespace twk::platform::desktop;
using twk::desktop_test::readLines;
using twk::desktop_test::spinUntil;
using twk::desktop_test::TempFolder;
namespace fs = std::filesystem;
namespace murmel = twk::app::murmel;

namespace {

// Each test gets its own window, services and temporary folder. SetUp installs the services,
// show() puts up the screen, and the helpers below turn callbacks and page state into values a
// test can compare.
class DisplayChatScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp and the test body doesn't run, but TearDown still does,
        // which is why it checks window for null.
        if (!gtk_init_check() || !gdk_display_get_default()) GTEST_SKIP() << "no display (run under xvfb-run -a)";
        scope.emplace(Services{});
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 390, 700);
        std::string error;
        // The script has no answers prepared; its record path names the file that recorded() reads
        // back.
        auto script = parseDialogScript({{"record", record.string()}, {"answers", nlohmann::json::array()}}, error);
        ASSERT_TRUE(script) << error;
        Services s;
        s.mainQueue = std::make_shared<GLibMainQueue>();
        s.console = console;
        s.notifications = std::make_shared<NotificationCenter>();
        s.bundle = std::make_shared<BundleInfo>(nlohmann::json::object(), nlohmann::json::object());
        s.presenter = std::make_shared<GtkPresenter>(GtkPresenter::Options{
            .queue = s.mainQueue, .console = console, .mainWindow = [this] { return window; }, .script = script});
        s.webViews = std::make_shared<DesktopWebViewFactory>(DesktopWebViewFactory::Options{.ephemeral = true});
        // This moves s away, so every service has to be set on it before this call.
        installServices(std::move(s));
        // The test never hands chatWindow to the chat component. Making it the key window is what
        // connects showConversation() to the overlay built in show().
        murmel::MurmelWindow::makeKey(chatWindow);
    }
    void TearDown() override {
        // The host goes first because it was built on the window and its overlay shares
        // chatWindow. The services scope ends last, after everything that was set up under it.
        host.reset();
        murmel::MurmelWindow::makeKey(nullptr);
        chatWindow.reset();
        if (window) gtk_window_destroy(window);
        scope.reset();
    }

    // The app's screen with the chat window drawn over it, as the root view does.
    void show() {
        GtkHostOptions options;
        options.platformViews["WebView"] = [](const ui::PlatformViewArgs& args) -> GtkWidget* {
            // A port that isn't a GtkWebView gets a label, so the tree still builds and the
            // ancestor checks in the test fail instead.
            auto gtkView = std::dynamic_pointer_cast<GtkWebView>(args.as<WebViewPort>());
            return gtkView ? gtkView->widget() : gtk_label_new("no web view");
        };
        host = std::make_unique<GtkHost>(
            window,
            ui::ZStack(ui::Text("the app's screen"), ui::Node(murmel::MurmelWindowOverlay({.window = chatWindow}))),
            options);
        gtk_window_present(window);
    }
    // Makes the callback API synchronous by spinning until the answer arrives. A timeout is a
    // non-fatal failure and yields a result with no value, so a comparison with an expected value
    // fails too.
    ScriptResult evaluate(WebViewPort& view, const std::string& script) {
        std::optional<ScriptResult> result;
        view.evaluateJavaScript(script, [&](const ScriptResult& r) { result = r; });
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); })) << script;
        return result.value_or(ScriptResult{std::nullopt, "no answer"});
    }
    // Runs the script again on each pass, so it suits state that changes over time. While the page
    // loads, the readyState script gives false, which differs from "Demo chat", and polling goes
    // on.
    bool pageSays(WebViewPort& view, const std::string& script, const nlohmann::json& value) {
        return spinUntil([&] { return evaluate(view, script).value == value; });
    }
    // Reads the whole file afresh on each call, one JSON document per line, so a polling caller
    // sees new entries.
    std::vector<nlohmann::json> recorded() const {
        std::vector<nlohmann::json> out;
        for (const auto& line : readLines(record)) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    // Must stay declared before record, whose initializer uses it.
    TempFolder folder;
    fs::path record = folder / "presentations.jsonl";
    std::shared_ptr<headless::RecordingConsole> console = std::make_shared<headless::RecordingConsole>();
    std::shared_ptr<murmel::MurmelWindow> chatWindow = std::make_shared<murmel::MurmelWindow>();
    std::unique_ptr<GtkHost> host;
    GtkWindow* window = nullptr;
    // Optional so that it can start after the display check and be ended explicitly in TearDown.
    std::optional<app::testing::AppServicesScope> scope;
};

TEST_F(DisplayChatScreen, OpensOnTheChatPageHearsItAndClosesOnBack) {
    fs::copy(fs::path(TWK_SOURCE_DIR) / "examples/demo/site", folder / "site", fs::copy_options::recursive);
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site"));
    show();

    murmel::VantlyMurmel chat(murmel::VantlyMurmelConfig("demo-widget"), server.url("/chat/"));
    auto web = std::dynamic_pointer_cast<GtkWebView>(chat.webView());
    ASSERT_TRUE(web);
    // The page loads at once, before the screen shows.
    ASSERT_TRUE(pageSays(*web, "document.readyState === 'complete' && document.title", "Demo chat"));
    // The token and chat id were never set and appear as the literal text null.
    EXPECT_EQ(web->url(), server.url("/chat/?token=null&clientId=demo-widget&chatId=null&domain=vantly-murmel.com"));
    EXPECT_FALSE(gtk_widget_is_ancestor(web->widget(), GTK_WIDGET(window)));

    chat.showConversation(std::make_shared<int>(0));
    // Waits because the widget joins the window's tree only as the main loop runs.
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_is_ancestor(web->widget(), GTK_WIDGET(window)); }));

    // The app's message reaches the page, posted to the page's own origin.
    EXPECT_EQ(chat.login(murmel::VantlyMurmelUser::Builder().setName("Ada").setExternalUserId("ada-1").build()),
              std::nullopt);
    ASSERT_TRUE(pageSays(*web, "document.querySelectorAll('#log li.app').length", 1));
    // An exact text match, so key order counts: name comes before externalUserId.
    EXPECT_EQ(evaluate(*web, "document.querySelector('#log li.app').textContent").value,
              R"(app: {"type":"vantly_murmel","login":{"name":"Ada","externalUserId":"ada-1"}})");

    // The page sends a message: its help button opens the in-app browser.
    evaluate(*web, "document.getElementById('help').click(); true");
    ASSERT_TRUE(spinUntil([&] {
        // Entries without a url read as an empty string and are passed over.
        for (const auto& line : recorded())
            if (line.value("url", "") == server.url("/page2.html")) return true;
        return false;
    }));

    // "BACK" closes the chat; the page stays loaded for the next time.
    evaluate(*web, "document.getElementById('back').click(); true");
    // The window's state is checked first, then the widget tree that follows it.
    ASSERT_TRUE(spinUntil([&] { return !chatWindow->presented.get(); }));
    ASSERT_TRUE(spinUntil([&] { return !gtk_widget_is_ancestor(web->widget(), GTK_WIDGET(window)); }));
    chat.showConversation(std::make_shared<int>(0));
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_is_ancestor(web->widget(), GTK_WIDGET(window)); }));
    // Still 1: a reloaded page would have lost the entry, and a second delivery would make it 2.
    EXPECT_EQ(evaluate(*web, "document.querySelectorAll('#log li.app').length").value, 1);
}

}  // namespace
