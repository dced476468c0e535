// The chat page's links against the real engine: a link that the chat page
// follows leaves the chat view whether its script or the user (a real pointer
// click under Xvfb) followed it, a frame of another origin inside the chat
// page gets no download and no browser from its script, and the download
// carries only the cookies a browser would send from the chat page. Real HTTP
// on loopback (run under xvfb-run: the ctest entry labelled e2e).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VantlyMurmel/MurmelViewController.h"
#include "app/support/AppServicesScope.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/XInput.h"
#include "platform/DiskFolders.h"
#include "platform/Services.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/DesktopDownloadPorts.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/headless/DeviceDoubles.h"
#include "platform/headless/Doubles.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"

namespace twk::platform::desktop {
namespace {

namespace fs = std::filesystem;
using desktop_test::spinUntil;
using desktop_test::writeFile;

// The real loader, with every request the app hands it kept.
class KeptRequests final : public UrlLoader {
public:
    explicit KeptRequests(std::shared_ptr<UrlLoader> loader) : loader_(std::move(loader)) {}
    void download(DownloadRequest request, std::function<void(DownloadResponse)> completion) override {
        requests.push_back(request);
        loader_->download(std::move(request), std::move(completion));
    }
    std::vector<DownloadRequest> requests;  // main thread only

private:
    std::shared_ptr<UrlLoader> loader_;
};

// Stands between the chat web view and the chat screen, keeping each decision
// the screen gives.
class KeptDecisions final : public NavigationDelegate {
public:
    struct Decision {
        NavigationAction action;
        std::optional<NavigationActionPolicy> policy;
    };
    explicit KeptDecisions(std::shared_ptr<NavigationDelegate> screen) : screen_(std::move(screen)) {}
    void decidePolicy(WebViewPort& webView, const NavigationAction& action,
                      NavigationDecisionHandler decisionHandler) override {
        decisions.push_back({action, std::nullopt});
        const std::size_t at = decisions.size() - 1;
        screen_->decidePolicy(webView, action,
                              makeNavigationDecisionHandler([this, at, handler = std::move(decisionHandler)](
                                                                NavigationActionPolicy policy) mutable {
                                  decisions[at].policy = policy;
                                  handler(policy);
                              }));
    }
    // The decision for the first navigation whose URL holds `marker`, once given.
    std::optional<NavigationActionPolicy> policyFor(const std::string& marker) const {
        for (const auto& d : decisions)
            if (d.action.request.url.value_or("").find(marker) != std::string::npos) return d.policy;
        return std::nullopt;
    }
    std::vector<Decision> decisions;

private:
    std::shared_ptr<NavigationDelegate> screen_;
};

class DisplayChatDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_test::haveDisplay()) << "these tests need a display: run them under xvfb-run";
        ASSERT_TRUE(server.start(temp / "site")) << "the fixture server did not start";
        window = GTK_WINDOW(gtk_window_new());
        g_object_ref_sink(window);
        gtk_window_set_default_size(window, 500, 500);
        gtk_window_present(window);
    }
    void TearDown() override {
        if (window) {
            gtk_window_set_child(window, nullptr);
            gtk_window_destroy(window);
            g_object_unref(window);
        }
    }

    desktop_test::TempFolder temp;
    test_support::FixtureServer server;
    GtkWindow* window = nullptr;
};

// The chat page is of one site (localhost); the file, and the frame inside the
// chat page, of another (127.0.0.1), whose SameSite=Strict and Lax cookies the
// engine holds. A link the chat page's script clicks leaves the chat view as
// the user's click does: a download link downloads the file (without the other
// site's cookies), a web link opens in the in-app browser. The frame's links
// lead nowhere: its script's clicks get neither a download nor a browser, the
// user's click on its download link no download.
TEST_F(DisplayChatDownloads, TheChatPagesLinksLeaveItWhoeverFollowsThemAndAForeignFrameGetsNothing) {
    const std::string fileSite = server.url("", "127.0.0.1");
    const std::string file = fileSite + "/files/echo-cookie?via=";
    const std::string help = fileSite + "/help.html?via=";
    // Download links fill the top of each page, so that a click at their
    // centre is sure to land on them; every link leads into a frame of its
    // own page, so that a load in place would leave the pages where they are.
    // Each page's script clicks its links once, of itself: the frame's as it
    // loads, the chat page's once the frame has. (A script the app evaluates,
    // and what it posts, run as the user's gesture.) The frame renames its
    // download link when the chat page asks.
    writeFile(temp / "site" / "chat.html", R"(<!doctype html><html><body style="margin:0">
<a id="link" href=")" + file + R"(chat-script&download=true" target="chatSink"
   style="display:block;height:80px;background:#00f">chat download</a>
<a id="web" href=")" + help + R"(chat-script" target="chatSink" style="display:block;height:20px">help</a>
<iframe id="frame" src=")" + fileSite + R"(/frame.html"
   style="display:block;border:0;width:400px;height:200px"></iframe>
<iframe name="chatSink" style="width:100px;height:50px"></iframe>
<script>
  window.frameReady = false;
  window.frameLink = '';
  window.addEventListener('message', (e) => {
    if (e.data !== 'ready') {
      window.frameLink = e.data;
      return;
    }
    window.frameReady = true;
    document.getElementById('link').click();
    document.getElementById('web').click();
  });
</script></body></html>)");
    writeFile(temp / "site" / "frame.html", R"(<!doctype html><html><body style="margin:0">
<a id="link" href=")" + file + R"(frame-script&download=true" target="frameSink"
   style="display:block;height:80px;background:#f00">frame download</a>
<a id="web" href=")" + help + R"(frame-script" target="frameSink" style="display:block;height:20px">help</a>
<iframe name="frameSink" style="width:100px;height:50px"></iframe>
<script>
  window.addEventListener('message', (e) => {
    const link = document.getElementById('link');
    link.href = link.href.replace('frame-script', e.data);
    parent.postMessage(e.data, '*');
  });
  document.getElementById('link').click();
  document.getElementById('web').click();
  parent.postMessage('ready', '*');
</script></body></html>)");

    auto factory = std::make_shared<DesktopWebViewFactory>(DesktopWebViewFactory::Options{.ephemeral = true});
    {
        // The file's site sets its cookies in the engine, as a visit there would.
        auto visit = factory->makeGtkWebView(WebViewConfiguration{});
        bool loaded = false;
        const auto observer = visit->addObserver(WebViewProperty::estimatedProgress, [&](WebViewPort& w) {
            if (w.estimatedProgress() >= 1.0 && w.url() == server.url("/files/same-site-cookie")) loaded = true;
        });
        visit->load(UrlRequest{.url = server.url("/files/same-site-cookie")});
        const bool loadedInTime = spinUntil([&] { return loaded; });
        visit->removeObserver(observer);
        ASSERT_TRUE(loadedInTime);
    }

    Services s = desktop_test::hostServices();
    s.clock = std::make_shared<SystemClock>();
    auto console = std::make_shared<headless::RecordingConsole>();
    s.console = console;
    auto presenter = std::make_shared<headless::RecordingPresenter>();
    s.presenter = presenter;
    s.webViews = factory;
    s.cookies = std::make_shared<WebViewCookieStore>(factory);
    auto loader = std::make_shared<KeptRequests>(std::make_shared<net::CurlUrlLoader>(
        net::CurlUrlLoader::Options{.temporaryDirectory = temp / "Documents" / "tmp"}));
    s.urlLoader = loader;
    s.folders = std::make_shared<DiskFolders>(temp / "Documents");
    app::testing::AppServicesScope scope(std::move(s));

    auto chatWindow = std::make_shared<app::murmel::MurmelWindow>();
    app::murmel::MurmelWindow::makeKey(chatWindow);
    auto screen = app::murmel::MurmelViewController::make(server.url("/chat.html", "localhost"), nullptr);
    auto web = std::dynamic_pointer_cast<GtkWebView>(screen->webView());
    ASSERT_TRUE(web);
    auto decisions = std::make_shared<KeptDecisions>(screen);
    web->setNavigationDelegate(decisions);
    screen->present(true);
    gtk_window_set_child(window, web->widget());

    const auto evaluate = [&](const std::string& script) {
        const auto result = desktop_test::evaluateAndWait(*web, script);
        EXPECT_TRUE(result) << script;
        return result && result->value ? *result->value : nlohmann::json();
    };
    ASSERT_TRUE(spinUntil([&] { return evaluate("document.readyState === 'complete' && window.frameReady") == true; }))
        << "the chat page and its frame did not load";
    ASSERT_TRUE(desktop_test::waitForPaint(web->widget()));

    // The scripts' clicks: each decided, none loaded in place.
    const auto browsed = [&] {
        std::vector<std::string> urls;
        for (const auto& p : presenter->presentations)
            if (p.kind == headless::RecordingPresenter::Presentation::Kind::inAppBrowser) urls.push_back(p.url);
        return urls;
    };
    const auto shared = [&] {
        return std::count_if(presenter->presentations.begin(), presenter->presentations.end(), [](const auto& p) {
            return p.kind == headless::RecordingPresenter::Presentation::Kind::shareSheet;
        });
    };
    for (const char* via :
         {"via=chat-script&", "via=frame-script&", "help.html?via=chat-script", "help.html?via=frame-script"})
        ASSERT_TRUE(spinUntil([&] { return decisions->policyFor(via).has_value(); })) << via << " was not decided";
    for (const auto& d : decisions->decisions) {
        if (d.action.request.url.value_or("").find("-script") == std::string::npos) continue;
        EXPECT_EQ(d.policy, NavigationActionPolicy::cancel) << *d.action.request.url;
    }
    EXPECT_EQ(browsed(), std::vector<std::string>{help + "chat-script"})
        << "the chat page's script's link opens in the in-app browser, the frame's nowhere";
    EXPECT_TRUE(
        console->contains("Chat link not opened: a script of a frame of another origin (" + fileSite + ") followed it"))
        << ::testing::PrintToString(console->lines());
    ASSERT_TRUE(spinUntil([&] { return !loader->requests.empty(); }))
        << "the chat page's script's link downloaded nothing";
    EXPECT_EQ(loader->requests[0].url, file + "chat-script");

    // Where the pages' links are in the window.
    graphene_rect_t view;
    ASSERT_TRUE(gtk_widget_compute_bounds(web->widget(), GTK_WIDGET(window), &view));
    const auto centreOf = [&](const std::string& element) {
        const auto box = evaluate("(() => { const r = document.getElementById('" + element +
                                  "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
        return std::pair<double, double>{view.origin.x + box.at(0).get<double>(),
                                         view.origin.y + box.at(1).get<double>()};
    };

    // The user clicks the chat page's link: the file comes, without the cookies
    // of the file's site, which is not the chat page's.
    evaluate(
        "document.getElementById('link').href = document.getElementById('link').href.replace('chat-script', "
        "'chat-tap'); true");
    const auto [linkX, linkY] = centreOf("link");
    ASSERT_TRUE(desktop_test::sendClick(window, linkX, linkY, 1));
    ASSERT_TRUE(spinUntil([&] { return decisions->policyFor("via=chat-tap").has_value(); }))
        << "the click at (" << linkX << ", " << linkY << ") followed no link";
    EXPECT_EQ(decisions->policyFor("via=chat-tap"), NavigationActionPolicy::cancel);
    const auto saved = temp / "Documents" / "echo-cookie";
    ASSERT_TRUE(spinUntil([&] { return fs::exists(saved) && shared() == 2; }))
        << "the two files were not saved and shared";
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "no cookie");

    // The user clicks the frame's link: nothing is downloaded, and the console says why.
    evaluate("document.getElementById('frame').contentWindow.postMessage('frame-tap', '*'); true");
    ASSERT_TRUE(spinUntil([&] { return evaluate("window.frameLink") == "frame-tap"; }));
    const auto [frameX, frameY] = centreOf("frame");
    // The frame's link fills its top 80 pixels.
    ASSERT_TRUE(desktop_test::sendClick(window, frameX, frameY - 60, 1));
    ASSERT_TRUE(spinUntil([&] { return decisions->policyFor("via=frame-tap").has_value(); }))
        << "the click in the frame followed no link";
    EXPECT_EQ(decisions->policyFor("via=frame-tap"), NavigationActionPolicy::cancel);
    EXPECT_TRUE(
        console->contains("Chat download not started: the link is in a frame of another origin (" + fileSite + ")"))
        << ::testing::PrintToString(console->lines());

    ASSERT_EQ(loader->requests.size(), 2u) << "only the chat page's own links download";
    EXPECT_EQ(loader->requests[1].url, file + "chat-tap");
    for (const auto& request : loader->requests) EXPECT_TRUE(request.cookies.empty()) << request.url;
    EXPECT_EQ(shared(), 2);
    EXPECT_EQ(browsed().size(), 1u);
    EXPECT_EQ(web->url(), server.url("/chat.html", "localhost")) << "the chat page stays";
}

// The chat page loads in the background from the start: while the chat screen
// is not on show, its script's links and messages raise no in-app browser over
// the app. A frame of another origin clicking links by the hundred gets
// nothing, and one console line says so for the whole spell.
TEST_F(DisplayChatDownloads, TheChatPageInTheBackgroundPresentsNothingAndAFramesFloodWritesOneLine) {
    const std::string otherSite = server.url("", "127.0.0.1");
    // The chat page's script follows its web link and posts the message to
    // open one, 20 times each; the frame's script clicks 200 web links.
    writeFile(temp / "site" / "busy-chat.html", R"(<!doctype html><html><body>
<a id="web" href="https://help.example.test/from-chat" target="sink">help</a>
<iframe name="sink"></iframe><iframe id="frame"></iframe>
<script>
  window.done = false;
  window.flooded = false;
  addEventListener('message', (e) => { if (e.data === 'flooded') window.flooded = true; });
  const q = new URLSearchParams(location.search);
  if (q.get('frame')) document.getElementById('frame').src = q.get('frame');
  let n = 0;
  const timer = setInterval(() => {
    if (q.get('chat')) {
      document.getElementById('web').click();
      window.webkit.messageHandlers.MurmelInterface.postMessage(
          {action: 'OPEN_IN_CUSTOM_TAB', url: 'https://help.example.test/message'});
    }
    if (++n === 20) { clearInterval(timer); window.done = true; }
  }, 50);
</script></body></html>)");
    writeFile(temp / "site" / "flood-frame.html", R"(<!doctype html><body><iframe name="mine"></iframe><script>
  for (let i = 0; i < 200; ++i) {
    const link = document.createElement('a');
    link.href = 'https://ads.example.test/' + i;
    link.target = 'mine';
    document.body.appendChild(link);
    link.click();
    link.remove();
  }
  parent.postMessage('flooded', '*');
</script></body>)");

    struct Case {
        const char* name;
        std::string query;
        bool onShow;
        const char* line;  // written once for the whole spell
    };
    const Case cases[] = {
        {"the chat page's script and messages, the chat not on show", "?chat=1", false,
         "Chat link not opened: the chat screen is not shown"},
        {"a frame of another origin clicking 200 links by script, the chat on show",
         "?frame=" + otherSite + "/flood-frame.html", true,
         "Chat link not opened: a script of a frame of another origin"},
    };
    auto factory = std::make_shared<DesktopWebViewFactory>(DesktopWebViewFactory::Options{.ephemeral = true});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Services s = desktop_test::hostServices();
        s.clock = std::make_shared<SystemClock>();
        auto console = std::make_shared<headless::RecordingConsole>();
        s.console = console;
        auto presenter = std::make_shared<headless::RecordingPresenter>();
        s.presenter = presenter;
        s.webViews = factory;
        app::testing::AppServicesScope scope(std::move(s));
        auto chatWindow = std::make_shared<app::murmel::MurmelWindow>();
        app::murmel::MurmelWindow::makeKey(chatWindow);
        auto screen =
            app::murmel::MurmelViewController::make(server.url("/busy-chat.html" + c.query, "localhost"), nullptr);
        auto web = std::dynamic_pointer_cast<GtkWebView>(screen->webView());
        ASSERT_TRUE(web);
        if (c.onShow) screen->present(true);
        gtk_window_set_child(window, web->widget());
        const auto evaluate = [&](const std::string& script) {
            const auto result = desktop_test::evaluateAndWait(*web, script);
            EXPECT_TRUE(result) << script;
            return result && result->value ? *result->value : nlohmann::json();
        };
        const std::string done = c.onShow ? "window.done && window.flooded" : "window.done";
        ASSERT_TRUE(spinUntil([&] { return evaluate(done) == true; })) << "the page did not do its work";
        const auto written = [&] {
            const auto lines = console->lines();
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(c.line); });
        };
        ASSERT_TRUE(spinUntil(written)) << ::testing::PrintToString(console->lines());
        // Let the last of the decisions in.
        evaluate("new Promise((done) => setTimeout(() => done(true), 300))");
        EXPECT_TRUE(presenter->presentations.empty()) << "nothing is presented";
        const auto lines = console->lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.starts_with("Chat link not opened"); }),
                  1)
            << ::testing::PrintToString(lines);
        gtk_window_set_child(window, nullptr);
    }
}

}  // namespace
}  // namespace twk::platform::desktop
