// The app's page dialogs, HTTP login prompt, pop-up windows and chat screen
// against the real engine: the WebKitGTK web view with the app's coordinator
// as its delegate, the GTK presenter in test mode answering from a script, and
// the GTK host drawing the pop-up layer and the chat window. Needs a display (run under xvfb-run;
// ctest does, label e2e).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "VantlyMurmel/MurmelViewController.h"
#include "VantlyMurmel/VantlyMurmel.h"
#include "WebView/NewWebViewWindowHandler.h"
#include "WebView/WebViewAlertsHandler.h"
#include "WebView/WebViewCoordinator.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "desktop/PointerClick.h"
#include "desktop/XInput.h"
#include "platform/PresentationHold.h"
#include "platform/Services.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/headless/Doubles.h"
#include "support/FixtureServer.h"
#include "ui/gtk/FontAwesomeIcons.h"
#include "ui/gtk/GtkHost.h"
#include "ui/gtk/WidgetSnapshot.h"

using namespace twk;
using namespace twk::platform;
using namespace twk::platform::desktop;
using twk::desktop_test::readLines;
using twk::desktop_test::spinUntil;
using twk::desktop_test::TempFolder;
using twk::desktop_test::writeFile;
namespace fs = std::filesystem;

namespace {

// The loopback fixture server with its Basic login, for one test.
// Writes the pages the tests load into `root`.
void writeSite(const fs::path& root) {
    fs::create_directories(root / "protected");
    writeFile(root / "opener.html", "<!doctype html><title>opener</title><p>opener</p>");
    writeFile(root / "page2.html", "<!doctype html><title>pop-up</title><p id=\"p\">pop-up page</p>");
    writeFile(root / "protected" / "index.html", R"(<!doctype html><p id="secret">members area</p>)");
    // A page with an embedded page of another origin (localhost against the
    // server's 127.0.0.1) and a link of its own to a new window.
    writeFile(root / "framed.html", R"(<!doctype html><body>
<a id="blank" href="/own-popup.html" target="_blank">new window</a>
<script>
  const ad = document.createElement('iframe');
  ad.src = 'http://localhost:' + location.port + '/ad.html';
  document.body.appendChild(ad);
</script></body>)");
    // The embedded page opens a page of its own origin, without a gesture,
    // which then acts as a main frame would.
    writeFile(root / "ad.html", R"(<!doctype html><script>window.open('/ad-popup.html');</script>)");
    const char* actingPage = R"(<!doctype html><script>
  window.webkit.messageHandlers.tarnwickInterface.postMessage({action: 'setClipBoardData', text: 'x'});
</script>)";
    writeFile(root / "ad-popup.html", actingPage);
    writeFile(root / "own-popup.html", actingPage);

    // An embedded page of another origin (named in the query) that takes the
    // top window to a page of its own, without a gesture.
    writeFile(root / "taken.html", R"(<!doctype html><body><p>the site</p><script>
  const frame = document.createElement('iframe');
  frame.src = new URLSearchParams(location.search).get('frame');
  document.body.appendChild(frame);
</script></body>)");
    writeFile(root / "take-top.html", R"(<!doctype html><script>
  top.location.href = location.origin + '/elsewhere.html';
</script>)");
    // The same (or to the address in the query), after naming one of its own
    // subframes for that address: a link aimed at it, clicked and cancelled.
    writeFile(root / "plant-top.html", R"(<!doctype html><body><iframe name="inner"></iframe><script>
  const away = new URLSearchParams(location.search).get('to') || location.origin + '/elsewhere.html';
  const link = document.createElement('a');
  link.href = away;
  link.target = 'inner';
  link.addEventListener('click', (event) => event.preventDefault());
  document.body.appendChild(link);
  link.click();
  top.location.href = away;
</script></body>)");
    // The site moves itself by script, in a page with an iframe of its own.
    writeFile(root / "moves.html", R"(<!doctype html><body><script>
  const frame = document.createElement('iframe');
  frame.onload = () => { location.href = '/opener.html?outside'; };
  frame.src = '/page2.html';
  document.body.appendChild(frame);
</script></body>)");
    // An embedded page of another origin that asks for the user's password.
    writeFile(root / "asks.html", R"(<!doctype html><body><script>
  const frame = document.createElement('iframe');
  frame.src = 'http://localhost:' + location.port + '/asks-frame.html';
  document.body.appendChild(frame);
</script></body>)");
    writeFile(root / "asks-frame.html", R"(<!doctype html><script>
  prompt('Session expired, enter your password');
</script>)");
    // An embedded page of another origin whose dialog holds one unbreakable
    // line (the kind in the query); the page above it hears what follows.
    writeFile(root / "long-line.html", R"(<!doctype html><body><script>
  window.heard = [];
  addEventListener('message', (event) => heard.push(String(event.data)));
  const frame = document.createElement('iframe');
  frame.src = 'http://localhost:' + location.port + '/long-line-frame.html' + location.search;
  document.body.appendChild(frame);
</script></body>)");
    writeFile(root / "long-line-frame.html", R"(<!doctype html><script>
  if (location.search === '?alert') {
    alert('W'.repeat(3000));
    parent.postMessage('after the alert', '*');
  } else {
    const answer = prompt('\u00a0'.repeat(1400));
    parent.postMessage('prompt answered ' + JSON.stringify(answer), '*');
  }
</script>)");
}

// The app's clock, moved only by the test: by the time the user takes over a
// dialog and the time the page waits between its questions. A key pressed
// at once takes none of it, however busy the machine.
class SteppedClock final : public Clock {
public:
    double now() const override { return now_; }
    void step(double seconds) { now_ += seconds; }

private:
    double now_ = 1767225600.0;
};

// The presenter beneath, counting the alerts that reach it.
class CountingPresenter final : public Presenter {
public:
    explicit CountingPresenter(std::shared_ptr<Presenter> inner) : inner_(std::move(inner)) {}
    std::optional<HostInfo> host(PresentationHost which) const override { return inner_->host(which); }
    void presentShareSheet(PresentationHost on, ShareSheet sheet, bool animated) override {
        inner_->presentShareSheet(on, std::move(sheet), animated);
    }
    void presentAlert(PresentationHost on, Alert alert, bool animated) override {
        ++alerts;
        inner_->presentAlert(on, std::move(alert), animated);
    }
    void presentInAppBrowser(PresentationHost on, const std::string& url, bool animated) override {
        inner_->presentInAppBrowser(on, url, animated);
    }
    int alerts = 0;

private:
    std::shared_ptr<Presenter> inner_;
};

class DisplayPopupsAndDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check() || !gdk_display_get_default()) GTEST_SKIP() << "no display (run under xvfb-run -a)";
        scope.emplace(Services{});
        app::installDialogHooks();
    }
    void TearDown() override {
        host.reset();
        view.reset();
        coordinator.reset();
        if (window) gtk_window_destroy(window);
        scope.reset();
    }

    // Services as the desktop app has them, the presenter answering `answers`;
    // `shown`: no answers, the dialogs are shown for real clicks. With `hold`,
    // the presenter is behind it, as the start-up lock holds the app's.
    void start(nlohmann::json answers, bool shown = false, std::shared_ptr<PresentationHold> hold = nullptr) {
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 390, 600);
        std::string error;
        std::optional<DialogScript> script;
        if (!shown) {
            script = parseDialogScript({{"record", record.string()}, {"answers", std::move(answers)}}, error);
            ASSERT_TRUE(script) << error;
        }
        Services s;
        s.mainQueue = std::make_shared<GLibMainQueue>();
        s.console = console;
        s.clock = clock;
        s.notifications = std::make_shared<NotificationCenter>();
        s.bundle = std::make_shared<BundleInfo>(nlohmann::json::object(), nlohmann::json::object());
        s.system = system;
        counted = std::make_shared<CountingPresenter>(std::make_shared<GtkPresenter>(GtkPresenter::Options{
            .queue = s.mainQueue, .console = console, .mainWindow = [this] { return window; }, .script = script}));
        s.presenter = hold ? hold->presenter(counted) : counted;
        factory = std::make_shared<DesktopWebViewFactory>(DesktopWebViewFactory::Options{.ephemeral = true});
        s.webViews = factory;
        s.icons = std::make_shared<FontAwesomeIcons>(2.0);
        installServices(std::move(s));

        core::TarnwickCore::viewController = std::make_shared<int>(0);
        coordinator = std::make_shared<app::WebViewCoordinator>();
        WebViewConfiguration configuration;
        configuration.preferences.javaScriptCanOpenWindowsAutomatically = true;
        view = factory->makeGtkWebView(configuration);
        view->setNavigationDelegate(coordinator);
        view->setUIDelegate(coordinator);
        gtk_window_set_child(window, view->widget());
        gtk_window_present(window);
    }
    ScriptResult evaluate(const std::string& script) {
        const auto result = desktop_test::evaluateAndWait(*view, script);
        EXPECT_TRUE(result) << script;
        return result.value_or(ScriptResult{std::nullopt, "no answer"});
    }
    // Whether the view's document is `url`'s, loaded: until a load commits,
    // scripts run in the document before it (a fresh view's empty one is
    // complete too), and the old page's progress stands at its end.
    bool showsLoaded(const std::string& url) {
        return !webkit_web_view_is_loading(view->webKitView()) &&
               evaluate("location.href === " + nlohmann::json(url).dump() + " && document.readyState === 'complete'")
                       .value == true;
    }
    bool loadHtmlAndWait(const std::string& html, const std::string& baseUrl) {
        view->loadHtml(html, baseUrl);
        bool shown = false;
        return spinUntil([&] { return shown = shown || showsLoaded(baseUrl); });
    }
    std::vector<nlohmann::json> recorded() const {
        std::vector<nlohmann::json> out;
        for (const auto& line : readLines(record)) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    // Waits for the load of `url` itself to end: the page before it stands at
    // full progress too until the new load has started, which on a busy
    // machine can be after the first notification.
    bool loadAndWait(const std::string& url) {
        finished = false;
        const auto observer = view->addObserver(WebViewProperty::estimatedProgress, [this, url](WebViewPort& w) {
            if (w.estimatedProgress() >= 1.0 && w.url() == url) finished = true;
        });
        view->load(UrlRequest{.url = url});
        const bool done = spinUntil([&] { return finished; });
        view->removeObserver(observer);
        return done;
    }

    // Draws the main web view with the pop-up layer over it, as the app's root view does.
    void showWithPopupLayer() {
        gtk_window_set_child(window, nullptr);
        GtkHostOptions options;
        options.platformViews["WebView"] = [](const ui::PlatformViewArgs& args) -> GtkWidget* {
            auto gtkView = std::dynamic_pointer_cast<GtkWebView>(args.as<WebViewPort>());
            return gtkView ? gtkView->widget() : gtk_label_new("no web view");
        };
        std::shared_ptr<WebViewPort> main = view;
        host = std::make_unique<GtkHost>(
            window, ui::ZStack(ui::PlatformView("WebView", main), ui::Node(app::PopupWindowOverlay({.layer = layer}))),
            options);
    }
    GtkWidget* named(const char* name) const {
        std::function<GtkWidget*(GtkWidget*)> find = [&](GtkWidget* w) -> GtkWidget* {
            if (g_strcmp0(gtk_widget_get_name(w), name) == 0) return w;
            for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
                if (GtkWidget* found = find(c)) return found;
            return nullptr;
        };
        return find(GTK_WIDGET(window));
    }
    // The app's dialogs on screen, oldest first.
    static std::vector<GtkWindow*> dialogsShown() { return desktop_test::windowsShownNamed("twk-alert"); }
    static std::string dialogText(GtkWindow* dialog, const char* property) {
        gchar* text = nullptr;
        g_object_get(dialog, property, &text, nullptr);
        std::string out = text ? text : "";
        g_free(text);
        return out;
    }
    static GtkWidget* buttonTitled(GtkWidget* root, const std::string& title) {
        return desktop_test::findWidget(root, [&](GtkWidget* w) {
            return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                   title == gtk_button_get_label(GTK_BUTTON(w));
        });
    }
    // Closes `dialog` by a real click on its button titled `title`.
    static bool clickAway(GtkWindow* dialog, const std::string& title) {
        GtkWidget* button = buttonTitled(GTK_WIDGET(dialog), title);
        if (!button || !desktop_test::waitForPaint(GTK_WIDGET(dialog))) return false;
        g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
        const bool gone = desktop_app::clickCentreOf(button) && spinUntil([&] { return dialog == nullptr; });
        if (dialog) g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
        return gone;
    }
    static GtkWidget* buttonIn(GtkWidget* w) {
        if (!w || GTK_IS_BUTTON(w)) return w;
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            if (GtkWidget* found = buttonIn(c)) return found;
        return nullptr;
    }
    std::shared_ptr<GtkWebView> popup() const {
        return layer->windows->empty() ? nullptr
                                       : std::dynamic_pointer_cast<GtkWebView>(layer->windows->back().webView);
    }

    std::shared_ptr<app::PopupWindowLayer> layer = std::make_shared<app::PopupWindowLayer>();
    std::unique_ptr<GtkHost> host;
    TempFolder folder;
    fs::path record = folder / "dialogs.jsonl";
    std::shared_ptr<headless::RecordingConsole> console = std::make_shared<headless::RecordingConsole>();
    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>();
    std::shared_ptr<headless::RecordingSystemServices> system = std::make_shared<headless::RecordingSystemServices>();
    std::shared_ptr<CountingPresenter> counted;
    std::shared_ptr<DesktopWebViewFactory> factory;
    std::shared_ptr<app::WebViewCoordinator> coordinator;
    std::shared_ptr<GtkWebView> view;
    GtkWindow* window = nullptr;
    std::optional<app::testing::AppServicesScope> scope;
    bool finished = false;
};

TEST_F(DisplayPopupsAndDialogs, ScriptAlertConfirmAndPromptAreAnsweredByTheApp) {
    start({"common.ok", "common.cancel", nlohmann::json{{"action", "common.submit"}, {"fields", {"Ada"}}}});
    ASSERT_TRUE(loadHtmlAndWait("<!doctype html><title>dialogs</title><p>page</p>", "https://site.test/"));

    // alert() returns to the page once the app has put the alert up.
    EXPECT_EQ(evaluate("alert('Saved \\'draft\\''); 'returned'").value, "returned");
    EXPECT_EQ(evaluate("confirm('Delete?')").value, false);
    EXPECT_EQ(evaluate("prompt('Your name?', 'nobody')").value, "Ada");

    const auto lines = recorded();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["host"], "keyWindowTop");
    EXPECT_EQ(lines[0]["title"], "");
    EXPECT_EQ(lines[0]["message"], "Saved 'draft'");
    EXPECT_EQ(lines[0]["actions"], nlohmann::json::parse(R"([{"title":"common.ok","style":"default"}])"));
    EXPECT_EQ(lines[1]["host"], "mainWebView");
    EXPECT_EQ(lines[1]["message"], "Delete?");
    EXPECT_EQ(lines[1]["answer"], "common.cancel");
    EXPECT_EQ(lines[2]["fields"][0]["text"], "nobody");
    EXPECT_EQ(lines[2]["answer"], "common.submit");
}

TEST_F(DisplayPopupsAndDialogs, HttpLoginNamesTheServerAndCancelLeavesTheAppUsable) {
    writeSite(folder / "site");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site", {"--basic-auth", "demo:demo"}));
    start({"Cancel", nlohmann::json{{"action", "OK"}, {"fields", {"demo", "demo"}}}});

    // Cancel: the engine's own handling shows the server's refusal, and the
    // login counts as over.
    ASSERT_TRUE(loadAndWait(server.url("/protected/index.html")));
    ASSERT_TRUE(spinUntil([&] { return showsLoaded(server.url("/protected/index.html")); }));
    EXPECT_TRUE(core::TarnwickCore::httpAuthenticationComplete());
    EXPECT_EQ(evaluate("document.getElementById('secret') === null").value, true);

    // OK with the right credential: the page loads.
    ASSERT_TRUE(loadAndWait(server.url("/protected/index.html?again")));
    ASSERT_TRUE(spinUntil([&] { return showsLoaded(server.url("/protected/index.html?again")); }));
    EXPECT_EQ(evaluate("document.getElementById('secret').textContent").value, "members area");
    EXPECT_TRUE(core::TarnwickCore::httpAuthenticationComplete());

    const auto lines = recorded();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line["title"], "Authentication Required");
        EXPECT_EQ(line["message"], "Enter your credentials");
        EXPECT_EQ(line["origin"], "http://127.0.0.1:" + std::to_string(server.port()));
        EXPECT_EQ(line["fields"][0]["placeholder"], "Username");
        EXPECT_EQ(line["fields"][1]["placeholder"], "Password");
    }
    EXPECT_EQ(lines[0]["answer"], "Cancel");
    EXPECT_EQ(lines[1]["answer"], "OK");
    EXPECT_EQ(lines[1]["fieldTexts"], nlohmann::json::parse(R"(["demo","***"])")) << "no password is written";
}

TEST_F(DisplayPopupsAndDialogs, PopupWindowsLieOverTheScreenAndCloseByButtonOrByThePage) {
    writeSite(folder / "site");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site", {"--basic-auth", "demo:demo"}));
    start(nlohmann::json::array());
    app::installPopupWindowHook(layer);
    showWithPopupLayer();
    ASSERT_TRUE(loadAndWait(server.url("/opener.html")));

    // window.open: a pop-up with the fixed agent, inside the app's window.
    evaluate("window.open('/page2.html'); true");
    ASSERT_TRUE(spinUntil([&] { return popup() && popup()->url() == server.url("/page2.html"); }));
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_is_ancestor(popup()->widget(), GTK_WIDGET(window)); }));
    EXPECT_TRUE(coordinator->isNewWindowOpen);
    EXPECT_FALSE(popup()->openedByForeignFrame()) << "the page's own window";
    const auto agent = desktop_test::evaluateAndWait(*popup(), "navigator.userAgent");
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->value, app::kPopupUserAgent);
    ASSERT_NE(named(app::kPopupToolbarId), nullptr);

    // The close button.
    std::weak_ptr<GtkWebView> first = popup();
    GtkWidget* close = buttonIn(named(app::kPopupCloseButtonId));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(desktop_test::waitForPaint(close));
    ASSERT_TRUE(desktop_app::clickCentreOf(close)) << "a real click of the pointer";
    ASSERT_TRUE(spinUntil([&] { return layer->windows->empty() && named(app::kPopupToolbarId) == nullptr; }));
    EXPECT_FALSE(coordinator->isNewWindowOpen);

    // The page closes its own window.
    evaluate("window.open('/page2.html?again'); true");
    ASSERT_TRUE(spinUntil([&] { return popup() != nullptr && popup()->url() == server.url("/page2.html?again"); }));
    popup()->evaluateJavaScript("window.close()");
    ASSERT_TRUE(spinUntil([&] { return layer->windows->empty() && named(app::kPopupWebViewId) == nullptr; }));
    EXPECT_FALSE(coordinator->isNewWindowOpen);
}

// A window stands where the frame that opened it stood: the embedded page's
// window gets none of the page's actions; a window the page's own link opens,
// in the same page, keeps them.
TEST_F(DisplayPopupsAndDialogs, AWindowOpenedByAFrameOfAnotherOriginIsNotThePages) {
    writeSite(folder / "site");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site"));
    start(nlohmann::json::array());
    app::installPopupWindowHook(layer);
    view->configuration().userContentController->add(coordinator, app::kTarnwickInterface);
    showWithPopupLayer();
    const std::string dropped =
        "tarnwickInterface: dropped a message from a window opened by a frame of another origin";

    ASSERT_TRUE(loadAndWait(server.url("/framed.html")));
    ASSERT_TRUE(spinUntil([&] { return popup() && popup()->url() && popup()->url()->ends_with("/ad-popup.html"); }));
    EXPECT_TRUE(popup()->openedByForeignFrame());
    ASSERT_TRUE(spinUntil([&] { return console->contains(dropped); })) << "the window's page action is dropped";
    popup()->evaluateJavaScript("window.close()");
    ASSERT_TRUE(spinUntil([&] { return layer->windows->empty(); }));

    evaluate("document.getElementById('blank').click(); true");
    ASSERT_TRUE(spinUntil([&] { return popup() && popup()->url() == server.url("/own-popup.html"); }));
    EXPECT_FALSE(popup()->openedByForeignFrame()) << "the page's own link, though the page has a subframe";
    popup()->evaluateJavaScript("window.close()");
    ASSERT_TRUE(spinUntil([&] { return layer->windows->empty(); }));

    // A log-in window the page's script opens keeps the page's actions too.
    evaluate("window.open('/own-popup.html?login'); true");
    ASSERT_TRUE(spinUntil([&] { return popup() && popup()->url() == server.url("/own-popup.html?login"); }));
    EXPECT_FALSE(popup()->openedByForeignFrame()) << "the page's own window.open, though the page has a subframe";
}

// Every navigation that may replace the main document is decided by the link
// rules, whichever frame started it: here every address but the site's own
// goes outside, and so does one the site marks "outside".
TEST_F(DisplayPopupsAndDialogs, ScriptNavigationsOfTheTopWindowAreDecidedByTheLinkRules) {
    writeSite(folder / "site");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site"));
    start(nlohmann::json::array());
    core::TarnwickConfigData config;
    core::RegexInternalExternal rules;
    rules.rules = std::vector<core::RegexInternalExternalRule>{
        {"outside", core::LinkHandleType::twkExternal},
        {"^http://127\\.0\\.0\\.1:" + std::to_string(server.port()) + "/", core::LinkHandleType::twkInternal},
        {"^https?://", core::LinkHandleType::twkExternal}};
    config.regexInternalExternal = rules;
    core::TarnwickConfig::sharedConfig = config;

    // Another origin of the same site (another port): the engine lets its
    // frames move the top window without a gesture.
    test_support::FixtureServer other;
    ASSERT_TRUE(other.start(folder / "site"));
    const std::string otherOrigin = "http://127.0.0.1:" + std::to_string(other.port());
    struct Case {
        const char* name;
        std::string page;
        std::string goesOutside;  // none: the rules keep it in the main view
        std::string endsAt = {};  // the main view's address at the end, if not the page's
    } cases[] = {
        {"an embedded page of another origin sets top.location to its own",
         "/taken.html?frame=" + otherOrigin + "/take-top.html", otherOrigin + "/elsewhere.html"},
        {"the same after naming a subframe of its own for the address",
         "/taken.html?frame=" + otherOrigin + "/plant-top.html", otherOrigin + "/elsewhere.html"},
        {"the same to an address of the site: loaded as the rules allow",
         "/taken.html?frame=" + otherOrigin + "/plant-top.html%3Fto%3D" + server.url("/opener.html"), "",
         server.url("/opener.html")},
        {"the site's own script sets location.href in a page with an iframe", "/moves.html",
         server.url("/opener.html?outside")},
    };
    for (const auto& c : cases) {
        system->openedUrls.clear();
        ASSERT_TRUE(loadAndWait(server.url(c.page))) << c.name;
        // A load of the main frame that starts shows its address at once,
        // even one that is stopped before anything of it arrives.
        const auto settled = [&] { return !webkit_web_view_is_loading(view->webKitView()); };
        ASSERT_TRUE(spinUntil([&] {
            return !system->openedUrls.empty() || (settled() && view->url() != server.url(c.page));
        })) << c.name
            << "\n"
            << ::testing::PrintToString(console->lines());
        ASSERT_TRUE(spinUntil(settled)) << c.name;
        const auto outside = c.goesOutside.empty() ? std::vector<std::string>{} : std::vector{c.goesOutside};
        const std::string endsAt = c.endsAt.empty() ? server.url(c.page) : c.endsAt;
        EXPECT_EQ(system->openedUrls, outside) << c.name;
        EXPECT_EQ(view->url(), endsAt) << c.name << ": the main view stays on the site";
        EXPECT_EQ(evaluate("location.href").value, endsAt) << c.name << ": and so does its document";
    }
}

// An embedded page's prompt names the page's site; a page's texts are cut
// to what a dialog can show.
TEST_F(DisplayPopupsAndDialogs, DialogsNameAnEmbeddedPagesSiteAndCutLongTexts) {
    writeSite(folder / "site");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site"));
    start(
        {nlohmann::json{{"action", "common.submit"}, {"fields", {"hunter2"}}}, "common.ok", "common.ok", "common.ok"});
    ASSERT_TRUE(loadAndWait(server.url("/asks.html")));
    ASSERT_TRUE(spinUntil([&] { return !recorded().empty(); }));
    auto lines = recorded();
    EXPECT_EQ(lines[0]["message"], "Session expired, enter your password");
    EXPECT_EQ(lines[0]["origin"], "An embedded page at localhost:" + std::to_string(server.port()) + " asks");

    EXPECT_EQ(evaluate("alert('From the site'); 'back'").value, "back");
    EXPECT_EQ(evaluate("alert('\u00e9'.repeat(4 * 1024 * 1024)); 'back'").value, "back");
    EXPECT_EQ(evaluate("alert('line\\n'.repeat(500)); 'back'").value, "back");
    // Each goes up once the one before has been answered.
    ASSERT_TRUE(spinUntil([&] { return recorded().size() == 4; }));
    lines = recorded();
    EXPECT_TRUE(lines[1]["origin"].is_null()) << "the page's own dialog names no site";
    const std::string cut = lines[2]["message"];
    EXPECT_LE(cut.size(), kMaxDialogTextBytes + 3);
    EXPECT_GE(cut.size(), kMaxDialogTextBytes - 3);
    EXPECT_TRUE(cut.starts_with("\u00e9\u00e9")) << "cut between characters";
    EXPECT_TRUE(cut.ends_with("\u00e9\u2026"));
    const std::string lined = lines[3]["message"];
    EXPECT_EQ(std::count(lined.begin(), lined.end(), '\n'), static_cast<long>(kMaxDialogTextLines - 1));
    EXPECT_TRUE(lined.ends_with("line\u2026"));
}

// The page goes on as soon as its alert is on screen, not when the user has
// closed it; an alert loop then keeps one alert on screen, a few waiting
// their turn, shown in order as each is closed by a click.
TEST_F(DisplayPopupsAndDialogs, AlertReturnsWhileItsDialogIsUpAndALoopOfThemShowsOneAtATime) {
    start(nlohmann::json::array(), /*shown=*/true);
    ASSERT_TRUE(loadHtmlAndWait("<!doctype html><title>dialogs</title><p>page</p>", "https://site.test/"));

    EXPECT_EQ(evaluate("alert('first'); document.title = 'after the alert'; 'returned'").value, "returned");
    ASSERT_EQ(dialogsShown().size(), 1u) << "the line after alert() ran while its dialog is up";
    EXPECT_EQ(dialogText(dialogsShown()[0], "secondary-text"), "first");
    EXPECT_EQ(evaluate("document.title").value, "after the alert");

    EXPECT_EQ(evaluate("for (let i = 0; i < 100; ++i) alert('loop ' + i); 'looped'").value, "looped");
    EXPECT_EQ(dialogsShown().size(), 1u);
    const auto lines = console->lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("alert: "); }),
              app::kMaxDroppedAlertLines);

    std::vector<std::string> seen;
    for (std::size_t i = 0; i <= app::kMaxWaitingAlerts; ++i) {
        ASSERT_TRUE(spinUntil([&] { return dialogsShown().size() == 1; })) << i;
        GtkWindow* dialog = dialogsShown()[0];
        seen.push_back(dialogText(dialog, "secondary-text"));
        ASSERT_TRUE(clickAway(dialog, "common.ok")) << i;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "loop 0", "loop 1", "loop 2"}));
    EXPECT_EQ(evaluate("'still here'").value, "still here");
    EXPECT_TRUE(dialogsShown().empty()) << "the alerts past the waiting ones were not shown";
}

// One dialog at a time: a page's alert() returns at once, so the confirm the
// page asks next comes while the alert is up (and what the start-up lock held
// comes up all at once after the unlock). The confirm waits until the alert
// has gone: Return, pressed into whatever has the keyboard as a person
// presses it, answers the alert only; then the confirm comes up with the
// keyboard, and Return answers it.
TEST_F(DisplayPopupsAndDialogs, OneDialogIsUpAtATimeAndReturnAnswersTheOneOnScreen) {
    struct Case {
        const char* name;
        bool locked;  // held by the start-up lock until both are asked
    } cases[] = {{"no lock", false}, {"held by the start-up lock, then let go", true}};
    auto hold = std::make_shared<PresentationHold>();
    bool locked = false;
    hold->holdWhile([&locked] { return locked; });
    start(nlohmann::json::array(), /*shown=*/true, hold);
    ASSERT_TRUE(loadHtmlAndWait("<!doctype html><title>dialogs</title><p>page</p>", "https://site.test/"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        locked = c.locked;
        counted->alerts = 0;
        evaluate(
            "setTimeout(() => { alert('Welcome back!');"
            " document.title = 'answered ' + confirm('Keep me signed in?'); }); 'asked'");
        // The alert has reached the presenter (or the hold); the confirm
        // waits its turn behind it in the page's line.
        ASSERT_TRUE(spinUntil([&] { return hold->heldCount() + counted->alerts == 1; }));
        locked = false;
        hold->showHeld();
        ASSERT_TRUE(spinUntil([&] { return !dialogsShown().empty(); }));
        for (GtkWindow* dialog : dialogsShown()) ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(dialog)));
        ASSERT_EQ(dialogsShown().size(), 1u) << "the confirm came up over the alert";
        EXPECT_EQ(dialogText(dialogsShown()[0], "secondary-text"), "Welcome back!");

        GtkWindow* alert = dialogsShown()[0];
        g_object_add_weak_pointer(G_OBJECT(alert), reinterpret_cast<gpointer*>(&alert));
        ASSERT_TRUE(desktop_test::typeOnScreen("", GDK_KEY_Return));
        ASSERT_TRUE(spinUntil([&] { return alert == nullptr; })) << "Return did not answer the alert";
        ASSERT_TRUE(spinUntil([&] { return dialogsShown().size() == 1; })) << "the confirm did not come up";
        GtkWindow* confirm = dialogsShown()[0];
        EXPECT_EQ(dialogText(confirm, "text"), "Keep me signed in?");
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(confirm)));

        ASSERT_TRUE(desktop_test::typeOnScreen("", GDK_KEY_Return));
        ASSERT_TRUE(spinUntil([&] { return dialogsShown().empty(); }));
        EXPECT_EQ(evaluate("document.title").value, "answered true");
    }
}

// A page cannot hold the user with its dialogs, before the start-up unlock
// or after it, and a site that asks many questions in a row gets each that
// the user takes a person's time over. Each key is pressed as a person
// presses it, into whatever has the keyboard; the app's clock moves by the
// time the user takes over a dialog and by the page's wait between its
// questions, never by the machine's pace. A page that raises dialogs as
// fast as they are dismissed (an alert loop, a confirm loop, a question 2.1 s
// after each answer, a reload after every 4th), or asks for 300 images
// behind a login, leaves the user free after a few Escapes; the questions of
// a checkout or a form, each answered after a while or typed into, and a
// login tried with five wrong passwords are all shown, in the order asked.
// A question asked after the page was quiet a while is shown again.
TEST_F(DisplayPopupsAndDialogs, APageCannotHoldTheUserWithItsDialogsButGetsEveryQuestionTheUserTakesTimeOver) {
    writeSite(folder / "site");
    for (int i = 0; i < 300; ++i)
        writeFile(folder / "site" / "protected" / ("image-" + std::to_string(i) + ".png"), "not an image");
    std::string images = "<!doctype html><body>";
    for (int i = 0; i < 300; ++i) images += "<img src='/protected/image-" + std::to_string(i) + ".png'>";
    writeFile(folder / "site" / "images.html", images);
    // Asks again and again, and loads itself again after every 4th answer
    // (40 questions at most, counted over its loads with the same query).
    writeFile(folder / "site" / "reloads.html", R"(<!doctype html><title>reloads</title><script>
  (function ask() {
    const key = 'asked' + location.search;
    const n = Number(sessionStorage.getItem(key) || 0) + 1;
    if (n > 40) {
      document.title = 'done';
      return;
    }
    sessionStorage.setItem(key, n);
    confirm('question ' + n);
    if (n % 4 === 0) location.reload();
    else setTimeout(ask, 50);
  })();
</script>)");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site", {"--basic-auth", "demo:demo"}));
    auto hold = std::make_shared<PresentationHold>();
    bool locked = false;
    hold->holdWhile([&locked] { return locked; });
    start(nlohmann::json::array(), /*shown=*/true, hold);
    // What the user types into the fields of the n-th dialog (Tab between
    // them), then the key that answers it.
    struct Answer {
        std::vector<std::string> typed;
        guint key;
    };
    using Answers = std::function<Answer(int n)>;
    const Answers escape = [](int) { return Answer{{}, GDK_KEY_Escape}; };
    const Answers returnKey = [](int) { return Answer{{}, GDK_KEY_Return}; };
    const std::vector<std::string> checkout = {"Ship to this address?",
                                               "Use the saved card?",
                                               "Add gift wrapping?",
                                               "Subscribe to the newsletter?",
                                               "Rate us?",
                                               "Place the order?"};
    const std::vector<std::string> form = {"Name?", "Street?", "City?", "Postcode?", "Phone?", "Email?"};
    struct Case {
        const char* name;
        const char* page;    // loaded from the server, else a page of its own
        const char* script;  // run in it
        Answers answers;     // how the user answers each dialog
        double userSeconds;  // the user's time over each dialog
        // The page's wait from an answer to its next question; the page
        // counts the answers it got in window.answered.
        double pageWaitSeconds;
        std::vector<std::string> shown;  // every dialog the user should see, in order; empty: a few
        // What the page says once every one is answered; for a few, once it
        // is through with what it does.
        const char* done = "true";
        bool askAfterAPause = false;  // the page asks once more after a quiet spell
    };
    const Case cases[] = {
        {"an alert loop",
         nullptr,
         "let i = 0; (function ask() { alert('flood ' + i++); setTimeout(ask, 0); })();",
         escape,
         0,
         0,
         {}},
        {"a confirm loop",
         nullptr,
         "let i = 0; (function ask() { confirm('again ' + i++); setTimeout(ask, 0); })();",
         escape,
         0,
         0,
         {}},
        {"a question 2.1 s after each answer",
         nullptr,
         "window.answered = 0; let i = 0;"
         " (function ask() { confirm('again ' + i++); ++window.answered; setTimeout(ask, 2100); })();",
         escape,
         0,
         2.1,
         {}},
        {"a reload after every 4th answer", "/reloads.html", "", escape, 0, 0, {}, "document.title === 'done'"},
        // (Its logins hold none of its script.)
        {"300 images behind a login",
         "/images.html",
         "",
         escape,
         0,
         0,
         {},
         "Array.from(document.images).every((i) => i.complete)"},
        {"alert, alert, confirm",
         nullptr,
         "setTimeout(() => { alert('1'); alert('2'); document.title = 'answered ' + confirm('3'); });",
         returnKey,
         0,
         0,
         {"1", "2", "3"},
         "document.title === 'answered true'"},
        {"a checkout of six confirms, each answered after 2.5 s", nullptr,
         "setTimeout(() => { const asked = ['Ship to this address?', 'Use the saved card?', 'Add gift wrapping?',"
         " 'Subscribe to the newsletter?', 'Rate us?', 'Place the order?'];"
         " document.title = 'answered ' + asked.map((q) => confirm(q)).join(); });",
         returnKey, 2.5, 0, checkout, "document.title === 'answered true,true,true,true,true,true'"},
        {"a form of six prompts, each typed into", nullptr,
         "setTimeout(() => { const asked = ['Name?', 'Street?', 'City?', 'Postcode?', 'Phone?', 'Email?'];"
         " document.title = 'answered ' + JSON.stringify(asked.map((q) => prompt(q))); });",
         [](int n) {
             return Answer{{"typed" + std::to_string(n)}, GDK_KEY_Return};
         },
         0, 0, form, "document.title === 'answered ' + JSON.stringify([0, 1, 2, 3, 4, 5].map((n) => 'typed' + n))"},
        {"a login tried with five wrong passwords", "/protected/index.html", "",
         [](int n) {
             if (n == 5) return Answer{{}, GDK_KEY_Escape};
             return Answer{{"demo", "wrong" + std::to_string(n)}, GDK_KEY_Return};
         },
         0, 0, std::vector<std::string>(6, app::kLoginMessage),
         "location.pathname === '/protected/index.html' && document.readyState === 'complete'"},
        {"six quick confirms, then one after a pause",
         nullptr,
         "setTimeout(() => { for (let i = 0; i < 6; ++i) confirm('quick ' + i); });",
         escape,
         0,
         0,
         {},
         "true",
         true},
    };
    // The page is declined, or the login not asked again: a line says so.
    const auto freed = [&](std::size_t linesBefore) {
        const auto lines = console->lines();
        return std::any_of(lines.begin() + static_cast<long>(std::min(linesBefore, lines.size())), lines.end(),
                           [](const std::string& l) {
                               return l == app::kDialogsDeclinedLine || l.starts_with("login: not asked again");
                           });
    };
    // Answers the dialog on screen as `answer` says, as a person at the
    // keyboard; its text, once it has gone.
    const auto answerOnScreen = [&](const Answer& answer) -> std::optional<std::string> {
        GtkWindow* dialog = dialogsShown()[0];
        if (!desktop_test::waitForPaint(GTK_WIDGET(dialog))) return std::nullopt;
        const std::string secondary = dialogText(dialog, "secondary-text");
        const std::string text = secondary.empty() ? dialogText(dialog, "text") : secondary;
        g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
        for (std::size_t i = 0; i < answer.typed.size(); ++i)
            if (!desktop_test::typeOnScreen(answer.typed[i], i + 1 < answer.typed.size() ? GDK_KEY_Tab : answer.key))
                return std::nullopt;
        if (answer.typed.empty() && !desktop_test::typeOnScreen("", answer.key)) return std::nullopt;
        if (!spinUntil([&] { return dialog == nullptr; })) return std::nullopt;
        return text;
    };
    int run = 0;
    for (const bool heldByTheLock : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (heldByTheLock ? ", held by the start-up lock" : ""));
            ++run;
            // A page of its own first, which ends what the one before did;
            // the user comes back to the app after a while.
            ASSERT_TRUE(loadHtmlAndWait("<!doctype html><title>dialogs</title><p>page</p>",
                                        "https://site.test/?run=" + std::to_string(run)));
            clock->step(app::kQuietSpellSeconds);
            locked = heldByTheLock;
            const std::size_t linesBefore = console->lines().size();
            if (c.page) view->load(UrlRequest{.url = server.url(c.page + std::string("?run=") + std::to_string(run))});
            // (Not waited for: the page may be inside its confirm.)
            else view->evaluateJavaScript(c.script);
            ASSERT_TRUE(spinUntil([&] { return hold->heldCount() > 0 || !dialogsShown().empty(); }));
            // Time held back is not time on screen.
            if (heldByTheLock) clock->step(5);
            locked = false;
            hold->showHeld();
            // The user answers whatever comes up, until none does and the
            // page has been told no more will.
            std::vector<std::string> shown;
            int answers = 0;
            while (c.shown.empty() || shown.size() < c.shown.size()) {
                // Through once the page is told no more are shown and it
                // has done what it does.
                // (The page may be between two of its loads: asked again.)
                const auto through = [&] {
                    if (!freed(linesBefore)) return false;
                    const auto result = desktop_test::evaluateAndWait(*view, c.done);
                    return result && result->value == true;
                };
                ASSERT_TRUE(spinUntil([&] { return !dialogsShown().empty() || (c.shown.empty() && through()); }, 60))
                    << "shown: " << testing::PrintToString(shown);
                if (dialogsShown().empty()) break;
                clock->step(c.userSeconds);
                const auto text = answerOnScreen(c.answers(answers));
                ASSERT_TRUE(text) << "the keys did not answer the dialog";
                shown.push_back(*text);
                // The page's wait begins once it has the answer.
                if (c.pageWaitSeconds > 0) {
                    ASSERT_TRUE(spinUntil([&] { return evaluate("window.answered").value == answers + 1; }));
                    clock->step(c.pageWaitSeconds);
                }
                if (c.shown.empty()) ASSERT_LE(++answers, app::kMaxQuickAnswersInARow) << "the page holds the user";
                else ++answers;
            }
            if (!c.shown.empty()) {
                EXPECT_EQ(shown, c.shown);
                ASSERT_TRUE(spinUntil([&] { return evaluate(c.done).value == true; }));
            }
            if (c.askAfterAPause) {
                clock->step(app::kQuietSpellSeconds + 5);
                view->evaluateJavaScript(
                    "setTimeout(() => { document.title = 'after a pause ' + confirm('Still there?'); });");
                ASSERT_TRUE(spinUntil([&] { return !dialogsShown().empty(); }))
                    << "the question after a pause is not shown";
                EXPECT_EQ(answerOnScreen(returnKey(0)), std::optional<std::string>("Still there?"));
                ASSERT_TRUE(spinUntil([&] { return evaluate("document.title").value == "after a pause true"; }));
            }
            EXPECT_GE(answers, 1);
            EXPECT_TRUE(dialogsShown().empty());
            // The engine drops a page loaded while the last one's answer is
            // still on its way in: the next case waits for it.
            ASSERT_TRUE(spinUntil([&] { return !webkit_web_view_is_loading(view->webKitView()); }));
        }
    }
}

// An embedded page's dialog holding one unbreakable line fits the app's
// window: the line breaks, the dialog is no wider and no taller than the
// window, and its site line stands first, drawn on screen, and its button
// can be clicked. The page's alert() still returned at once.
TEST_F(DisplayPopupsAndDialogs, AnEmbeddedPagesDialogFitsItsWindowAndShowsItsSiteFirst) {
    writeSite(folder / "site");
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site"));
    start(nlohmann::json::array(), /*shown=*/true);
    const auto screen = desktop_test::screenBox();
    ASSERT_TRUE(screen) << "needs an X display";
    struct Case {
        const char* kind;
        const char* button;
        const char* heard;
    } cases[] = {
        {"alert", "common.ok", "after the alert"},
        {"prompt", "common.cancel", "prompt answered null"},
    };
    for (const auto& c : cases) {
        // (The load ends only once a prompt is answered.)
        view->load(UrlRequest{.url = server.url(std::string("/long-line.html?") + c.kind)});
        ASSERT_TRUE(spinUntil([&] { return dialogsShown().size() == 1; })) << c.kind;
        GtkWindow* dialog = dialogsShown()[0];
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(dialog))) << c.kind;
        GtkWidget* site = desktop_test::findWidget(GTK_WIDGET(dialog), [](GtkWidget* w) {
            return g_strcmp0(gtk_widget_get_name(w), "twk-alert-origin") == 0;
        });
        // The page's text: an alert's is under its (empty) title, a prompt's is its main text.
        const std::string message = dialogText(dialog, std::string(c.kind) == "alert" ? "secondary-text" : "text");
        GtkWidget* texts = desktop_test::findWidget(GTK_WIDGET(dialog), [&](GtkWidget* w) {
            return GTK_IS_LABEL(w) && message == gtk_label_get_text(GTK_LABEL(w));
        });
        ASSERT_TRUE(site && texts) << c.kind;
        EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(site))),
                  "An embedded page at localhost:" + std::to_string(server.port()) + " asks")
            << c.kind;

        const auto windowBox = desktop_test::screenBoxOf(GTK_WIDGET(window));
        const auto dialogBox = desktop_test::screenBoxOf(GTK_WIDGET(dialog));
        const auto siteBox = desktop_test::screenBoxOf(site);
        const auto textsBox = desktop_test::screenBoxOf(texts);
        const auto buttonBox = desktop_test::screenBoxOf(buttonTitled(GTK_WIDGET(dialog), c.button));
        ASSERT_TRUE(windowBox && dialogBox && siteBox && textsBox && buttonBox) << c.kind;
        EXPECT_LE(dialogBox->width, windowBox->width) << c.kind;
        EXPECT_LE(dialogBox->height, windowBox->height) << c.kind;
        EXPECT_TRUE(screen->holds(*dialogBox)) << c.kind;
        EXPECT_TRUE(dialogBox->holds(*siteBox)) << c.kind;
        EXPECT_TRUE(dialogBox->holds(*buttonBox)) << c.kind;
        EXPECT_LT(siteBox->top, textsBox->top) << c.kind << ": the site line comes before the page's text";

        // The site line's text is drawn: pixels unlike the background behind it.
        const auto pixels = desktop_test::screenPixels(*siteBox);
        ASSERT_FALSE(pixels.empty()) << c.kind;
        std::map<std::uint32_t, long> counts;
        for (auto p : pixels) ++counts[p];
        const auto background =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        auto channelDistance = [](std::uint32_t a, std::uint32_t b) {
            int sum = 0;
            for (int shift : {0, 8, 16}) sum += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
            return sum;
        };
        const long ink = std::count_if(pixels.begin(), pixels.end(),
                                       [&](std::uint32_t p) { return channelDistance(p, background) > 96; });
        EXPECT_GT(ink, 50) << c.kind << ": the site line's letters";

        // For a person to look at.
        const fs::path artifacts = TWK_DISPLAY_ARTIFACTS;
        fs::create_directories(artifacts);
        EXPECT_TRUE(
            saveWidgetPng(GTK_WIDGET(dialog), (artifacts / (std::string("embedded-") + c.kind + ".png")).string()))
            << c.kind;

        if (std::string(c.kind) == "alert") {
            // The embedded page went on while its alert is up.
            ASSERT_TRUE(
                spinUntil([&] { return evaluate("window.heard.join()").value == nlohmann::json("after the alert"); }));
            EXPECT_EQ(dialogsShown().size(), 1u);
        }
        ASSERT_TRUE(clickAway(dialog, c.button)) << c.kind;
        ASSERT_TRUE(spinUntil([&] { return evaluate("window.heard.join()").value == nlohmann::json(c.heard); }))
            << c.kind;
    }
}

// A page's dialog shows every line of its text: the dialog grows with the
// text up to its window's height, and a text taller than that scrolls inside
// it, under the wheel, while the buttons stay in view. Read from the laid-out
// lines of the real dialog against what its window shows of them.
TEST_F(DisplayPopupsAndDialogs, APagesDialogShowsEveryLineOfItsTextAndScrollsWhatItsWindowCannotHold) {
    start(nlohmann::json::array(), /*shown=*/true);
    struct Case {
        const char* kind;
        int lines;
        int windowHeight;
        const char* button;  // closes it
        bool wide;           // each line of the text wider than the window
        bool scrolls;        // the window cannot hold the whole text
    } cases[] = {
        {"alert", 3, 600, "common.ok", false, false},      {"confirm", 3, 600, "common.ok", false, false},
        {"prompt", 3, 600, "common.cancel", false, false}, {"alert", 3, 600, "common.ok", true, false},
        {"confirm", 3, 600, "common.ok", true, false},     {"prompt", 3, 600, "common.cancel", true, false},
        {"alert", 10, 600, "common.ok", false, false},     {"confirm", 10, 600, "common.ok", true, false},
        {"prompt", 10, 600, "common.cancel", true, false}, {"alert", 10, 240, "common.ok", true, true},
        {"confirm", 10, 240, "common.ok", false, true},    {"prompt", 10, 240, "common.cancel", true, true},
    };
    const fs::path artifacts = TWK_DISPLAY_ARTIFACTS;
    fs::create_directories(artifacts);
    for (const auto& c : cases) {
        const std::string name = std::string(c.kind) + " of " + std::to_string(c.lines) + " lines in a 390 x " +
                                 std::to_string(c.windowHeight) + " window";
        SCOPED_TRACE(name);
        // A page of its own each.
        ASSERT_TRUE(loadHtmlAndWait("<!doctype html><title>dialogs</title><p>page</p>",
                                    "https://site.test/?case=" + std::to_string(&c - cases)));
        gtk_window_set_default_size(window, 390, c.windowHeight);
        ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_height(GTK_WIDGET(window)) == c.windowHeight; }))
            << gtk_widget_get_height(GTK_WIDGET(window));
        std::vector<std::string> textLines;
        for (int i = 1; i <= c.lines; ++i)
            textLines.push_back("Line " + std::to_string(i) + " of the message" +
                                (c.wide ? ", long enough to wrap in a window this narrow" : ""));
        std::string text;
        for (const auto& line : textLines) text += (text.empty() ? "" : "\n") + line;
        // Later, so that a confirm or prompt does not hold the evaluation.
        evaluate("setTimeout(() => " + std::string(c.kind) + "(" + nlohmann::json(text).dump() + ")); 'asked'");
        ASSERT_TRUE(spinUntil([&] { return dialogsShown().size() == 1; }));
        GtkWindow* dialog = dialogsShown()[0];
        ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(dialog)));
        EXPECT_TRUE(
            saveWidgetPng(GTK_WIDGET(dialog),
                          (artifacts / ("dialog-" + std::string(c.kind) + "-" + std::to_string(c.lines) +
                                        (c.wide ? "-wide" : "") + "-lines-" + std::to_string(c.windowHeight) + ".png"))
                              .string()));

        GtkWidget* label = desktop_test::findWidget(GTK_WIDGET(dialog), [&](GtkWidget* w) {
            return GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w));
        });
        GtkWidget* scroller = desktop_test::findWidget(
            GTK_WIDGET(dialog), [](GtkWidget* w) { return g_strcmp0(gtk_widget_get_name(w), "twk-alert-texts") == 0; });
        GtkWidget* button = buttonTitled(GTK_WIDGET(dialog), c.button);
        ASSERT_TRUE(label && scroller && button);
        EXPECT_LE(gtk_widget_get_width(GTK_WIDGET(dialog)), 390);
        EXPECT_LE(gtk_widget_get_height(GTK_WIDGET(dialog)), c.windowHeight);

        // What of the dialog shows its text: the scrolled area, above the buttons.
        auto boundsIn = [&](GtkWidget* w) {
            graphene_rect_t r;
            EXPECT_TRUE(gtk_widget_compute_bounds(w, GTK_WIDGET(dialog), &r));
            return r;
        };
        const graphene_rect_t area = boundsIn(scroller);
        const double shownTop = std::max<double>(area.origin.y, 0);
        const double shownBottom = std::min<double>({area.origin.y + area.size.height, boundsIn(button).origin.y,
                                                     static_cast<double>(gtk_widget_get_height(GTK_WIDGET(dialog)))});
        // Each laid-out line, its text and where it is in the dialog now.
        struct Line {
            std::string text;
            double top, bottom;
        };
        auto laidOut = [&] {
            std::vector<Line> out;
            PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
            const char* all = pango_layout_get_text(layout);
            int offsetX = 0, offsetY = 0;
            gtk_label_get_layout_offsets(GTK_LABEL(label), &offsetX, &offsetY);
            PangoLayoutIter* iter = pango_layout_get_iter(layout);
            do {
                PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
                int y0 = 0, y1 = 0;
                pango_layout_iter_get_line_yrange(iter, &y0, &y1);
                double x = 0, top = 0, bottom = 0;
                gtk_widget_translate_coordinates(label, GTK_WIDGET(dialog), 0, offsetY + y0 / double(PANGO_SCALE), &x,
                                                 &top);
                gtk_widget_translate_coordinates(label, GTK_WIDGET(dialog), 0, offsetY + y1 / double(PANGO_SCALE), &x,
                                                 &bottom);
                std::string lineText(all + line->start_index, line->length);
                while (!lineText.empty() && lineText.back() == '\n') lineText.pop_back();
                out.push_back({lineText, top, bottom});
            } while (pango_layout_iter_next_line(iter));
            pango_layout_iter_free(iter);
            return out;
        };
        auto shown = [&](const Line& line) { return line.top >= shownTop - 0.5 && line.bottom <= shownBottom + 0.5; };

        auto lines = laidOut();
        if (c.wide) EXPECT_GT(lines.size(), textLines.size()) << "the lines wrap";
        else {
            ASSERT_EQ(lines.size(), textLines.size()) << "one laid-out line per line of the text";
            for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].text, textLines[i]);
        }
        EXPECT_TRUE(shown(lines.front())) << "the first line: " << lines.front().top << ".." << lines.front().bottom
                                          << " in " << shownTop << ".." << shownBottom;
        if (!c.scrolls) {
            for (const auto& line : lines)
                EXPECT_TRUE(shown(line)) << line.text << ": " << line.top << ".." << line.bottom << " in " << shownTop
                                         << ".." << shownBottom;
        } else {
            EXPECT_FALSE(shown(lines.back())) << "the window cannot hold the whole text";
            // The wheel over the text brings each line into view in turn.
            std::vector<bool> seen(lines.size(), false);
            for (int turn = 0; turn < 40 && std::find(seen.begin(), seen.end(), false) != seen.end(); ++turn) {
                for (std::size_t i = 0; i < lines.size(); ++i) seen[i] = seen[i] || shown(lines[i]);
                ASSERT_TRUE(desktop_test::sendClick(dialog, area.origin.x + area.size.width / 2,
                                                    (shownTop + shownBottom) / 2, 5));
                ASSERT_TRUE(desktop_test::waitForPaint(GTK_WIDGET(dialog)));
                lines = laidOut();
            }
            for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(seen[i]) << lines[i].text << " never shown";
            EXPECT_TRUE(saveWidgetPng(
                GTK_WIDGET(dialog),
                (artifacts / ("dialog-" + std::string(c.kind) + (c.wide ? "-wide" : "") + "-scrolled-to-the-end.png"))
                    .string()));
        }
        // The user has read it: a dozen questions, each read, are never
        // a page holding the user.
        clock->step(app::kLeastReadingSeconds);
        ASSERT_TRUE(clickAway(dialog, c.button));
    }
}

TEST_F(DisplayPopupsAndDialogs, TheChatScreenOpensOnTheChatPageHearsItAndClosesOnBack) {
    namespace murmel = app::murmel;
    fs::copy(fs::path(TWK_SOURCE_DIR) / "examples/demo/site", folder / "site", fs::copy_options::recursive);
    test_support::FixtureServer server;
    ASSERT_TRUE(server.start(folder / "site"));
    start(nlohmann::json::array());
    // The app's page is loaded first (to its end: the empty document before
    // it is "complete" too); the chat, made hidden beside it, shares its web
    // process though it comes from another site.
    ASSERT_TRUE(loadAndWait(server.url("/index.html")));
    auto chatWindow = std::make_shared<murmel::MurmelWindow>();
    murmel::MurmelWindow::makeKey(chatWindow);
    gtk_window_set_child(window, nullptr);
    GtkHostOptions options;
    options.platformViews["WebView"] = [](const ui::PlatformViewArgs& args) -> GtkWidget* {
        auto gtkView = std::dynamic_pointer_cast<GtkWebView>(args.as<WebViewPort>());
        return gtkView ? gtkView->widget() : gtk_label_new("no web view");
    };
    host = std::make_unique<GtkHost>(
        window, ui::ZStack(ui::Text("the app's screen"), ui::Node(murmel::MurmelWindowOverlay({.window = chatWindow}))),
        options);

    murmel::VantlyMurmel chat(murmel::VantlyMurmelConfig("demo-widget"), server.url("/chat/", "localhost"));
    auto web = std::dynamic_pointer_cast<GtkWebView>(chat.webView());
    ASSERT_TRUE(web);
    const auto evaluateInChat = [&](const std::string& script) {
        const auto result = desktop_test::evaluateAndWait(*web, script);
        EXPECT_TRUE(result) << script;
        return result.value_or(ScriptResult{std::nullopt, "no answer"}).value;
    };
    const auto chatSays = [&](const std::string& script, const nlohmann::json& value) {
        return spinUntil([&] { return evaluateInChat(script) == value; });
    };
    const auto shown = [&] { return gtk_widget_is_ancestor(web->widget(), GTK_WIDGET(window)); };

    // The page loads at once, before the screen shows.
    ASSERT_TRUE(chatSays("document.readyState === 'complete' && document.title", "Demo chat"));
    EXPECT_EQ(web->url(),
              server.url("/chat/?token=null&clientId=demo-widget&chatId=null&domain=vantly-murmel.com", "localhost"));
    EXPECT_FALSE(shown());
    chat.showConversation(std::make_shared<int>(0));
    ASSERT_TRUE(spinUntil(shown));

    // The app's message reaches the page, posted to the page's own origin.
    EXPECT_EQ(chat.login(murmel::VantlyMurmelUser::Builder().setName("Ada").setExternalUserId("ada-1").build()),
              std::nullopt);
    ASSERT_TRUE(chatSays("document.querySelectorAll('#log li.app').length", 1));
    EXPECT_EQ(evaluateInChat("document.querySelector('#log li.app').textContent"),
              R"(app: {"type":"vantly_murmel","login":{"name":"Ada","externalUserId":"ada-1"}})");

    // The page sends a message: its help button opens the in-app browser.
    evaluateInChat("document.getElementById('help').click(); true");
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& line : recorded())
            if (line.value("url", "") == server.url("/page2.html", "localhost")) return true;
        return false;
    }));

    // "BACK" closes the chat; the page stays as it was for the next time.
    evaluateInChat("document.getElementById('back').click(); true");
    ASSERT_TRUE(spinUntil([&] { return !chatWindow->presented.get() && !shown(); }));
    chat.showConversation(std::make_shared<int>(0));
    ASSERT_TRUE(spinUntil(shown));
    EXPECT_EQ(evaluateInChat("document.querySelectorAll('#log li.app').length"), 1);

    // The chat has no close control: Escape leaves it as "BACK" does, also
    // while the chat page has the keyboard.
    gtk_widget_grab_focus(web->widget());
    ASSERT_TRUE(desktop_test::sendKey(window, GDK_KEY_Escape));
    EXPECT_TRUE(spinUntil([&] { return !chatWindow->presented.get() && !shown(); }));

    // One process serves both pages: ending the app page's ends the chat's.
    // (Counting the engine's processes would not tell: it starts spare ones
    // and keeps those of closed views for a while.)
    bool chatEnded = false;
    g_signal_connect(web->webKitView(), "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer ended) {
                         *static_cast<bool*>(ended) = true;
                     }),
                     &chatEnded);
    webkit_web_view_terminate_web_process(view->webKitView());
    EXPECT_TRUE(spinUntil([&] { return chatEnded; })) << "the chat page got a web process of its own";
    g_signal_handlers_disconnect_by_data(web->webKitView(), &chatEnded);
}

}  // namespace
