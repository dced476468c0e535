// One navigation-policy decision of the main web view with 100 configured link
// rules, over a rotation of realistic URLs that hit no marker and (mostly) no
// rule, so every rule is tried: the slow path of a real navigation.
//
// One link-rule decision over 50 rules whose search runs away on the URL, on
// the real clock: the first decision of a fresh configuration, and a later one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "ExternalInternalUrlHandler.h"
#include "WebView/WebViewNavigationHandler.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/headless/RecordingWebView.h"

namespace {

using namespace twk;

// Drops each line, so the timings leave out the cost of writing or keeping log text.
class NullConsole final : public platform::Console {
public:
    void log(const std::string&) override {}
};

// The shape of a rule follows i % 5 and its type i % 4. As 4 and 5 share no factor, the pairing
// repeats only after 20 rules, and each shape meets each type five times. Rule 7, for example,
// takes the checkout shape (7 % 5 = 2) and twkCustom (7 % 4 = 3). The number inside each pattern
// keeps all hundred different.
std::vector<core::RegexInternalExternalRule> hundredRules() {
    std::vector<core::RegexInternalExternalRule> rules;
    const core::LinkHandleType types[] = {core::LinkHandleType::twkExternal, core::LinkHandleType::twkInApp,
                                          core::LinkHandleType::twkInternal, core::LinkHandleType::twkCustom};
    for (int i = 0; i < 100; ++i) {
        std::string regex;
        switch (i % 5) {
            case 0: regex = "^https?://(www\\.)?partner" + std::to_string(i) + "\\.example\\.com(/.*)?$"; break;
            case 1: regex = "facebook\\.com/sharer" + std::to_string(i); break;
            case 2: regex = "^https://checkout\\.shop" + std::to_string(i) + "\\.test/(pay|cart)/[0-9]+"; break;
            case 3: regex = "utm_source=campaign" + std::to_string(i) + "(&|$)"; break;
            case 4: regex = "\\.(pdf|docx?|xlsx?)\\?v=" + std::to_string(i) + "$"; break;
        }
        rules.push_back({regex, types[i % 4]});
    }
    return rules;
}

void BM_NavigationPolicyDecision(benchmark::State& state) {
    app::testing::AppServicesScope scope;
    platform::services().console = std::make_shared<NullConsole>();
    core::TarnwickConfigData config;
    config.launchUrl = "https://www.example-shop.test/";
    config.customUrlScheme = "exampleshop";
    config.globalCssString = ".app-banner{display:none}";
    config.regexInternalExternal = core::RegexInternalExternal{hundredRules()};
    core::TarnwickConfig::sharedConfig = config;
    // The pointer leads to an int of value 0, so it is itself not null, and no real screen has to
    // be built.
    core::TarnwickCore::viewController = std::make_shared<int>(0);

    auto web = std::make_shared<platform::headless::RecordingWebView>();
    const std::vector<std::string> urls = {
        "https://www.example-shop.test/collections/summer-sale?page=2&sort=price-ascending",
        "https://www.example-shop.test/products/linen-shirt-blue?variant=40982374&utm_medium=email",
        "https://cdn.example-shop.test/static/js/app.3f9c2a.js",
        "https://accounts.example-shop.test/login?return_to=%2Faccount%2Forders%2F1029384",
        "https://www.example-shop.test/search?q=running+shoes&filter.size=42&filter.color=black#results",
        "https://www.example-shop.test/pages/faq",
    };
    // The actions are made before the loop, so that building them is not timed as part of a
    // decision.
    std::vector<platform::NavigationAction> actions;
    for (const auto& url : urls) actions.push_back(platform::headless::RecordingWebView::linkAction(url));

    std::size_t i = 0;
    int allowed = 0;
    for (auto _ : state) {
        // With six actions, the seventh iteration (i = 6) starts again at the first, so no single
        // URL dominates the result.
        const auto& action = actions[i++ % actions.size()];
        app::WebViewNavigationHandler::webView(
            *web, action, platform::makeNavigationDecisionHandler([&](platform::NavigationActionPolicy p) {
                // The comparison adds 1 for an allowed navigation and 0 otherwise. The lambda
                // refers to the local counter, which therefore has to outlive the decision
                // handler.
                allowed += p == platform::NavigationActionPolicy::allow;
            }));
    }
    benchmark::DoNotOptimize(allowed);
}
BENCHMARK(BM_NavigationPolicyDecision)->Repetitions(5)->ReportAggregatesOnly(true);

// Gives seconds as a double from a clock that never runs backwards. Its starting point is
// arbitrary, so only differences between two readings mean anything, which is enough to measure a
// time limit.
class SteadyClock final : public platform::Clock {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

// 50 rules that each run into the search time limit on the URL, then one that matches.
void useRunawayRules() {
    core::TarnwickConfig::resetForTesting();
    core::TarnwickConfigData config;
    config.launchUrl = "https://site.test/";
    // The nested repetition is what makes the search run away: a run of 40 letters can be split
    // into groups in 2^39 ways, and a backtracking matcher may try them all before it fails. The
    // vector holds 50 copies of this one rule.
    std::vector<core::RegexInternalExternalRule> rules(50, {"(a+)+$", core::LinkHandleType::twkExternal});
    // This type differs from that of the 50 rules before it, so a twkInApp answer tells the
    // benchmark below that a decision got as far as this rule.
    rules.push_back({"site\\.test", core::LinkHandleType::twkInApp});
    config.regexInternalExternal = core::RegexInternalExternal{rules};
    core::TarnwickConfig::sharedConfig = config;
}

const platform::UrlRequest& runawayRequest() {
    static const platform::UrlRequest request = [] {
        platform::UrlRequest r;
        // The final b keeps the end anchor from matching after the letters a; without it the
        // pattern would succeed at once.
        r.url = "https://site.test/?q=" + std::string(40, 'a') + "b";
        r.mainDocumentUrl = r.url;
        return r;
    }();
    return request;
}

// range(0) == 1: every decision is the first of a fresh configuration;
// 0: a decision once earlier decisions reached the last rule.
void BM_DecisionOverRunawayRules(benchmark::State& state) {
    platform::headless::HeadlessPlatform headless;
    platform::services().console = std::make_shared<NullConsole>();
    platform::services().clock = std::make_shared<SteadyClock>();
    const bool fresh = state.range(0) == 1;
    useRunawayRules();
    auto& handler = app::ExternalInternalUrlHandler::shared();
    // Decisions are repeated untimed until one returns twkInApp, the type of the last rule, so the
    // loop below measures the later state. After 100 tries the measurement starts whatever the
    // answer was.
    if (!fresh) {
        for (int i = 0; i < 100; ++i)
            if (handler.getLinkHandleType(runawayRequest(), true, true, true) == core::LinkHandleType::twkInApp) break;
    }
    int external = 0;
    for (auto _ : state) {
        if (fresh) {
            // Installing the configuration again makes the next decision a first one; the pause
            // keeps that setup out of the measured time.
            state.PauseTiming();
            useRunawayRules();
            state.ResumeTiming();
        }
        external += handler.getLinkHandleType(runawayRequest(), true, true, true) == core::LinkHandleType::twkExternal;
    }
    benchmark::DoNotOptimize(external);
    // The configuration is static and outlives this function, so it is reset to keep these rules
    // from reaching the next run.
    core::TarnwickConfig::resetForTesting();
}
// The iteration count is fixed at 5, so the library does not choose one itself from the measured
// speed. Real time is reported because the search limit is read from a wall-time clock.
BENCHMARK(BM_DecisionOverRunawayRules)
    ->ArgName("fresh")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
