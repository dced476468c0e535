// The main screen with the demo's configuration (tab bar, menu bar, floating
// button, chat button, ad and loader rules) over the headless runtime:
// a change of the page URL, with every reaction it sets off and the rebuilds
// they cause, and one load-progress update with its rebuild. The same URL
// change at scale: the demo's configuration grown to 100 link rules and 50
// entries each for the tab bar, the menu bar, the floating button and the ad
// rule, the demo's own entries last so that every pattern before them is
// tried; there the navigation also passes the link router (the web view's
// decision) before it commits. Medians over repetitions.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

#include "TarnwickScreens/MainScreen/MainScreen.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "WebView/WebViewCoordinator.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/headless/RecordingWebView.h"
#include "ui/headless/HeadlessHost.h"

namespace {

using namespace twk;

// A main web view that drops the scripts run in it (the chat-service calls).
class QuietWebView final : public platform::headless::RecordingWebView {
public:
    void evaluateJavaScript(const std::string&, platform::ScriptCompletion completion = nullptr) override {
        if (completion) completion({});
    }
};

const std::string kSite = "http://127.0.0.1:8080";

// The demo's configuration, its site at kSite.
std::string demoConfig() {
    std::ifstream in(TWK_DEMO_CONFIG);
    std::stringstream text;
    text << in.rdbuf();
    std::string config = text.str();
    for (auto at = config.find("http://127.0.0.1:@PORT@"); at != std::string::npos;
         at = config.find("http://127.0.0.1:@PORT@"))
        config.replace(at, 23, kSite);
    return config;
}

constexpr int kLinkRules = 100;
constexpr int kChromeRules = 50;

// A pattern of the same shape as the demo's that no page of the scene matches.
std::string otherSection(int i) { return "/section-" + std::to_string(i) + "/(index|page2)\\.html"; }

// The demo's configuration with every rule list grown: generated entries
// first, the demo's own last.
std::string scaledConfig() {
    auto config = nlohmann::json::parse(demoConfig());
    auto grow = [](nlohmann::json& list, int size, const std::function<nlohmann::json(int)>& make) {
        nlohmann::json grown = nlohmann::json::array();
        const int generated = size - static_cast<int>(list.size());
        for (int i = 0; i < generated; ++i) grown.push_back(make(i));
        for (auto& entry : list) grown.push_back(entry);
        list = std::move(grown);
    };
    auto withRegex = [](nlohmann::json entry, const char* key, int i) {
        entry[key] = otherSection(i);
        return entry;
    };
    auto& links = config["regexInternalExternal"]["rules"];
    grow(links, kLinkRules, [](int i) {
        return nlohmann::json{{"regex", "^https://elsewhere-" + std::to_string(i) + "\\.example/"},
                              {"type", i % 2 ? "twkExternal" : "twkInApp"}};
    });
    auto& tabs = config["stickyFooter"]["data"];
    grow(tabs, kChromeRules, [&](int i) { return withRegex(tabs.back(), "regEx", i); });
    auto& menus = config["secondaryFooter"]["menus"];
    grow(menus, kChromeRules, [&](int i) { return withRegex(menus.back(), "regex", i); });
    auto& fabs = config["floatingActionButtonData"];
    grow(fabs, kChromeRules, [&](int i) { return withRegex(fabs.back(), "regex", i); });
    auto& ads = config["admobAds"]["data"];
    grow(ads, kChromeRules, [&](int i) { return withRegex(ads.back(), "regex", i); });
    return config.dump();
}

struct Scene {
    explicit Scene(const std::string& config = demoConfig()) {
        configFile = std::filesystem::temp_directory_path() / ("twk-main-screen-bench-" + std::to_string(::getpid()));
        std::ofstream(configFile) << config;
        core::TarnwickConfig::setConfigFile(configFile);
        core::TarnwickConfig::shared().loadAppConfig();
        if (!core::TarnwickConfig::sharedConfig) throw std::runtime_error("the demo configuration did not load");
        coordinator->startObserving(*web);
        web->setNavigationDelegate(coordinator);
        web->commit(kSite + "/index.html", 1.0);
        host = std::make_unique<ui::HeadlessHost>(
            platform,
            app::MainScreen(app::mainScreenArgs(ui::Binding<std::shared_ptr<platform::WebViewPort>>::constant(web),
                                                coordinator, *core::TarnwickConfig::sharedConfig)));
        host->settle();
    }
    ~Scene() {
        host.reset();
        core::TarnwickConfig::setConfigFile(std::nullopt);
        std::filesystem::remove(configFile);
    }

    app::testing::AppServicesScope scope;
    platform::headless::HeadlessPlatform& platform = scope.platform();
    std::filesystem::path configFile;
    std::shared_ptr<QuietWebView> web = std::make_shared<QuietWebView>();
    std::shared_ptr<app::WebViewCoordinator> coordinator = std::make_shared<app::WebViewCoordinator>();
    std::unique_ptr<ui::HeadlessHost> host;
};

// Between the two demo pages: the tab bar stays, the floating button and the
// menu bar swap, the ad relay is asked (page 2 has an ad rule).
void BM_UrlChangeWithTheDemoRules(benchmark::State& state) {
    Scene scene;
    const std::string pages[] = {kSite + "/page2.html", kSite + "/index.html"};
    std::size_t i = 0;
    for (auto _ : state) {
        scene.web->commit(pages[i++ % 2], 1.0);
        scene.host->settle();
    }
    if (!scene.host->exists(ui::byView<app::SecondaryBottomNavBar>()) &&
        !scene.host->exists(ui::byId(app::kMainScreenFabId)))
        state.SkipWithError("the demo's chrome did not show");
}
BENCHMARK(BM_UrlChangeWithTheDemoRules)->Repetitions(9)->ReportAggregatesOnly(true);

// The same change between the demo pages with every rule list grown, a link
// the user follows: the link router's decision over 100 rules, the commit,
// and the main screen's reactions over 50 entries per chrome piece.
void BM_UrlChangeWith100LinkAnd50ChromeRules(benchmark::State& state) {
    Scene scene(scaledConfig());
    const auto& config = *core::TarnwickConfig::sharedConfig;
    if (config.regexInternalExternal->rules->size() != kLinkRules ||
        config.stickyFooter->data->size() != kChromeRules || config.floatingActionButtonData->size() != kChromeRules) {
        state.SkipWithError("the grown configuration did not load");
        return;
    }
    const std::string pages[] = {kSite + "/page2.html", kSite + "/index.html"};
    std::size_t i = 0;
    bool allowed = true;
    for (auto _ : state) {
        const auto decision = scene.web->navigate(platform::headless::RecordingWebView::linkAction(pages[i++ % 2]));
        allowed = allowed && decision.value() == platform::NavigationActionPolicy::allow;
        scene.host->settle();
    }
    if (!allowed) state.SkipWithError("the link router did not keep the demo's pages in place");
    if (!scene.host->exists(ui::byView<app::SecondaryBottomNavBar>()) &&
        !scene.host->exists(ui::byId(app::kMainScreenFabId)))
        state.SkipWithError("the demo's chrome did not show");
}
BENCHMARK(BM_UrlChangeWith100LinkAnd50ChromeRules)->Repetitions(9)->ReportAggregatesOnly(true);

// A progress step during a load (below the threshold: the bar moves, the
// touch block stays).
void BM_ProgressUpdate(benchmark::State& state) {
    Scene scene;
    scene.web->setEstimatedProgress(0.3);
    scene.host->settle();
    std::size_t i = 0;
    for (auto _ : state) {
        scene.web->setEstimatedProgress(i++ % 2 ? 0.3 : 0.31);
        scene.host->settle();
    }
    if (!scene.host->exists(ui::byId(app::kMainScreenLoadingId))) state.SkipWithError("no page-load indicator");
}
BENCHMARK(BM_ProgressUpdate)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
