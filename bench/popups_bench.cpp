// Per-event costs of the page-requested window and the page overrides: the
// closing-rule check that runs on every navigation of the window (ten rules
// that do not match, so every rule is tried), the decoding of a request, and
// the answer script of one position fix.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "TarnwickScreens/NewWindowScreen.h"
#include "Utils/NewWindowConfig.h"
#include "WebView/JavascriptOverride.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

using namespace twk;

// The `json` delimiter matters: the rules contain `)"`, as in `cancelled)"`, which would end a
// plain raw string early. Backslashes reach the JSON text doubled, so `\\.` in a rule decodes to
// `\.` and matches a literal dot.
const char* kRequest = R"json({"openUrl":"https://pay.example-shop.test/checkout/start?order=1029384&currency=EUR",
  "userAgent":"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)",
  "closeWindow":[{"regex":"^https://www\\.example-shop\\.test/checkout/(done|cancelled)"},
                 {"regex":"[?&]status=(success|failure)(&|$)"},{"regex":"/payment/return/[0-9a-f]{32}"},
                 {"regex":"^https://shop\\.test/thanks"},{"regex":"wallet\\.test/checkout/return"},
                 {"regex":"instalments\\.test/.*/confirmed"},{"regex":"#closed$"},{"regex":"/3ds/complete\\?"},
                 {"regex":"^exampleshop://"},{"regex":"[?&]close=1(&|$)"}],
  "reloadAfterCloseWindow":true})json";

void BM_NewWindowClosingRuleCheck(benchmark::State& state) {
    platform::headless::HeadlessPlatform headless;
    // Decoded once, ahead of the loop, so the timing covers matching and not JSON reading or
    // setup.
    const auto config = app::getNewWindowConfig(kRequest);
    // Each address must match none of the ten rules, because a match could end the search early.
    // Some come close on purpose of realism: `/3ds/challenge?` shares its start with the rule
    // `/3ds/complete\\?` but fails after the `c`.
    const std::vector<std::string> urls = {
        "https://pay.example-shop.test/checkout/start?order=1029384&currency=EUR",
        "https://pay.example-shop.test/checkout/card?order=1029384&session=4f9c2a7e1b3d",
        "https://acs.bank.test/3ds/challenge?txn=8a7b6c5d4e3f2a1b&lang=en",
        "https://pay.example-shop.test/static/js/payment-form.3f9c2a.js",
    };
    std::size_t i = 0;
    int matches = 0;
    // The addresses take turns, so the result averages over the four. The sum stays 0 while no
    // rule matches, and passing it to DoNotOptimize after the loop keeps the calls from being
    // discarded as unused.
    for (auto _ : state) matches += app::matchCloseWindowUrl(urls[i++ % urls.size()], config);
    benchmark::DoNotOptimize(matches);
}
BENCHMARK(BM_NewWindowClosingRuleCheck)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_NewWindowRequestDecode(benchmark::State& state) {
    // Built outside the loop so that copying the literal into a string is not timed with the
    // decoding.
    const std::optional<std::string> text = kRequest;
    for (auto _ : state) benchmark::DoNotOptimize(app::getNewWindowConfig(text));
}
BENCHMARK(BM_NewWindowRequestDecode)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LocationAnswerScript(benchmark::State& state) {
    platform::Location fix{51.50735091, -0.12775829, 11.2, 4.7, 3.1, 271.5, 1.38, 1767225600.25};
    for (auto _ : state) {
        // A new latitude each time gives the script new digits to format. The step is far above
        // the spacing of doubles near 51.5 (about 7e-15), so it is not rounded away, and a million
        // iterations move the fix by just 0.001 degrees.
        fix.latitude += 1e-9;
        benchmark::DoNotOptimize(app::locationSuccessScript(fix));
    }
}
BENCHMARK(BM_LocationAnswerScript)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
