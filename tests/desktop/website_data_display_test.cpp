// What a site stores in the web engine outlives the session that stored it,
// and the app's own downloads of a page's file carry the engine's cookies for
// that URL. Real engine, real HTTP on loopback (run under xvfb-run: the ctest
// entry labelled e2e).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DocumentManager.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickCore.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/GtkTestSupport.h"
#include "platform/DiskFolders.h"
#include "platform/Services.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/DesktopDownloadPorts.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"
#include "support/HeldAnswer.h"

namespace twk::platform::desktop {
namespace {

namespace fs = std::filesystem;
using desktop_test::spinUntil;

struct LoadWatch : NavigationDelegate {
    int finishes = 0, failures = 0;
    void didFinish(WebViewPort&) override { ++finishes; }
    void didFail(WebViewPort&) override { ++failures; }
};

// One factory and one view over it, shown in a window, as the app holds them;
// gone, with the factory's session, when this goes.
class Browser {
public:
    Browser(DesktopWebViewFactory::Options options, GtkWindow* window)
        : factory_(std::make_shared<DesktopWebViewFactory>(std::move(options))), window_(window) {
        view_ = factory_->makeGtkWebView(WebViewConfiguration{});
        view_->setNavigationDelegate(watch_);
        gtk_window_set_child(window_, view_->widget());
    }
    ~Browser() {
        gtk_window_set_child(window_, nullptr);
        view_.reset();
    }
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool load(const std::string& url) {
        const int before = watch_->finishes;
        view_->load(UrlRequest{.url = url});
        return spinUntil([&] { return watch_->finishes > before || watch_->failures > 0; }) &&
               watch_->finishes > before;
    }
    std::string evaluate(const std::string& script) {
        const auto result = desktop_test::evaluateAndWait(*view_, script);
        if (!result) return "<no answer>";
        if (result->error) return "<error " + *result->error + ">";
        return result->value && result->value->is_string() ? result->value->get<std::string>()
                                                           : (result->value ? result->value->dump() : "<none>");
    }
    // The text of the page at `url`: what the server saw of the request.
    std::string pageText(const std::string& url) {
        if (!load(url)) return "<load failed>";
        return evaluate("document.body.innerText");
    }
    const std::shared_ptr<DesktopWebViewFactory>& factory() const { return factory_; }

private:
    std::shared_ptr<DesktopWebViewFactory> factory_;
    GtkWindow* window_;
    std::shared_ptr<LoadWatch> watch_ = std::make_shared<LoadWatch>();
    std::shared_ptr<GtkWebView> view_;
};

class DisplayWebsiteData : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_test::haveDisplay()) << "these tests need a display: run them under xvfb-run";
        ASSERT_TRUE(server.start(temp / "site")) << "the fixture server did not start";
        window = GTK_WINDOW(gtk_window_new());
        g_object_ref_sink(window);
        gtk_window_set_default_size(window, 400, 300);
        gtk_window_present(window);
    }
    void TearDown() override {
        if (window) {
            gtk_window_destroy(window);
            g_object_unref(window);
        }
    }

    // The app's download ports as the desktop app has them: the real loader,
    // `cookies` of a browser's session, a documents folder of the test's.
    Services downloadPorts(std::shared_ptr<WebViewCookieStore> cookies) const {
        Services s = desktop_test::hostServices();
        s.clock = std::make_shared<SystemClock>();
        s.urlLoader = std::make_shared<net::CurlUrlLoader>(net::CurlUrlLoader::Options{});
        s.cookies = std::move(cookies);
        s.folders = std::make_shared<DiskFolders>(temp / "Documents");
        return s;
    }

    DesktopWebViewFactory::Options folders(const std::string& name) const {
        return {.dataDirectory = temp / (name + "-data"), .cacheDirectory = temp / (name + "-cache")};
    }

    desktop_test::TempFolder temp;
    test_support::FixtureServer server;
    GtkWindow* window = nullptr;
};

TEST_F(DisplayWebsiteData, ASessionOverTheSameFoldersKeepsTheCookiesAndStorageOfTheLastOne) {
    const std::string echo = server.url("/files/echo-cookie");
    {
        Browser first(folders("app"), window);
        ASSERT_EQ(first.pageText(echo), "no cookie");
        // A 30-day cookie from the response, and the page's own storage.
        ASSERT_TRUE(first.load(server.url("/files/keep-cookie")));
        EXPECT_EQ(first.evaluate("localStorage.setItem('signedIn', 'alice'); 'stored'"), "stored");
        EXPECT_EQ(first.pageText(echo), "Cookie: kept=yes");
    }
    EXPECT_TRUE(fs::exists(temp / "app-data" / kCookieDatabase)) << "the cookies are kept in the data folder";

    // The app starts again over the same folders.
    Browser again(folders("app"), window);
    EXPECT_EQ(again.pageText(echo), "Cookie: kept=yes");
    EXPECT_EQ(again.evaluate("localStorage.getItem('signedIn') || 'nothing'"), "alice");

    // What carried it over is the folders: other folders, or none, start empty.
    for (const auto& options : {folders("other"), DesktopWebViewFactory::Options{.ephemeral = true}}) {
        Browser elsewhere(options, window);
        EXPECT_EQ(elsewhere.pageText(echo), "no cookie");
        EXPECT_EQ(elsewhere.evaluate("localStorage.getItem('signedIn') || 'nothing'"), "nothing");
    }
}

TEST_F(DisplayWebsiteData, TheShareDownloadCarriesTheEnginesCookiesForItsUrlOnly) {
    Browser browser(folders("app"), window);
    ASSERT_TRUE(browser.load(server.url("/files/keep-cookie")));

    auto cookies = std::make_shared<WebViewCookieStore>(browser.factory());
    app::testing::AppServicesScope scope(downloadPorts(cookies));
    core::TarnwickCore::viewController = std::make_shared<int>(0);

    // The store answers for a URL as the engine would send: later, never
    // inside the call, and nothing for a text no request could go to.
    struct Case {
        std::string url;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {server.url("/files/echo-cookie"), {"kept"}},
        {server.url("/anything/else"), {"kept"}},                                // Path=/
        {server.url("/files/echo-cookie", "localhost"), {}},                     // host-only: not another host
        {"https://127.0.0.1:" + std::to_string(server.port()) + "/", {"kept"}},  // not Secure: https too
        {"ftp://127.0.0.1/files/echo-cookie", {}},
        {"not a url", {}},
    };
    for (const auto& c : cases) {
        test_support::HeldAnswer<std::vector<HttpCookie>> answer;
        cookies->getCookies(c.url, std::nullopt, answer.callback());
        EXPECT_FALSE(answer.has_value()) << c.url << ": answered inside the call";
        ASSERT_TRUE(spinUntil([&] { return answer.has_value(); })) << c.url;
        std::vector<std::string> names;
        const auto found = answer.get();
        for (const auto& cookie : *found) names.push_back(cookie.name);
        EXPECT_EQ(names, c.names) << c.url;
    }

    // The download for sharing goes out with the engine's cookie, to its own host only.
    const auto documents = temp / "Documents";
    const auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    app::DocumentManager().downloadFile(server.url("/files/echo-cookie"), std::string("signed in"), server.url("/"));
    ASSERT_TRUE(spinUntil([&] { return fs::exists(documents / "echo-cookie"); }));
    EXPECT_EQ(read(documents / "echo-cookie"), "Cookie: kept=yes");
    app::DocumentManager().downloadFile(server.url("/files/echo-cookie", "localhost"), std::nullopt,
                                        server.url("/", "localhost"));
    ASSERT_TRUE(spinUntil([&] { return fs::exists(documents / "echo-cookie_1"); }));
    EXPECT_EQ(read(documents / "echo-cookie_1"), "no cookie");
}

// A download a page asks for is that page's request, and carries the cookies a
// browser sends with it from there: from a page of the file's own site, the
// engine's cookies for the file, SameSite=Strict and Lax ones included; from a
// page of another site (127.0.0.1 and localhost are two), or of another
// scheme, or of no site, none.
TEST_F(DisplayWebsiteData, APagesDownloadCarriesTheFilesCookiesOnlyFromAPageOfItsOwnSite) {
    Browser browser(folders("app"), window);
    ASSERT_TRUE(browser.load(server.url("/files/same-site-cookie")));

    auto cookies = std::make_shared<WebViewCookieStore>(browser.factory());
    app::testing::AppServicesScope scope(downloadPorts(cookies));
    core::TarnwickCore::viewController = std::make_shared<int>(0);

    const std::string file = server.url("/files/echo-cookie");
    const std::string ownSite = server.url("/shop/page");
    const std::string otherSite = server.url("/shop/page", "localhost");
    struct Case {
        std::optional<std::string> page;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {ownSite, {"lax", "strict"}},
        {otherSite, {}},
        {"https://127.0.0.1:" + std::to_string(server.port()) + "/", {}},  // another scheme
        {"null", {}},                                                      // an opaque origin
        {std::nullopt, {"lax", "strict"}},                                 // the app's own request
    };
    for (const auto& c : cases) {
        test_support::HeldAnswer<std::vector<HttpCookie>> answer;
        cookies->getCookies(file, c.page, answer.callback());
        EXPECT_FALSE(answer.has_value()) << c.page.value_or("<none>") << ": answered inside the call";
        ASSERT_TRUE(spinUntil([&] { return answer.has_value(); })) << c.page.value_or("<none>");
        std::vector<std::string> names;
        const auto found = answer.get();
        for (const auto& cookie : *found) names.push_back(cookie.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.page.value_or("<none>");
    }

    // What the server saw of the share download each page asked for.
    const auto documents = temp / "Documents";
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    app::DocumentManager().downloadFile(file, std::nullopt, otherSite);
    ASSERT_TRUE(spinUntil([&] { return fs::exists(documents / "echo-cookie"); }));
    EXPECT_EQ(read(documents / "echo-cookie"), "no cookie");
    app::DocumentManager().downloadFile(file, std::nullopt, ownSite);
    ASSERT_TRUE(spinUntil([&] { return fs::exists(documents / "echo-cookie_1"); }));
    const std::string sent = read(documents / "echo-cookie_1");
    EXPECT_NE(sent.find("strict=1"), std::string::npos) << sent;
    EXPECT_NE(sent.find("lax=1"), std::string::npos) << sent;
}

}  // namespace
}  // namespace twk::platform::desktop
