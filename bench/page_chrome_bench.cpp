// The page chrome on a URL change: the three lookups (tab bar, menu bar,
// floating button) over 50 entries each, the last entry being the one that
// matches so every pattern is searched, and the rebuild of a five-tab bar and
// of a 24-item menu sheet over the headless runtime. Medians over repetitions.
#include <benchmark/benchmark.h>

#include <string>

#include "CommonUIComponents/BottomNavigationBar.h"
#include "TarnwickScreens/Components/FloatingActionButton.h"
#include "TarnwickScreens/SecondaryNavigation/SecBottomNavExpandedView.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "platform/headless/HeadlessPlatform.h"
#include "ui/headless/HeadlessHost.h"

namespace {

using namespace twk;

constexpr int kRules = 50;

// The closing (/|$) ends the section number: pattern 4 would otherwise also match section-49,
// since "section-4" is its prefix. With it, the character after the 4 must be a slash or the end
// of the URL, and 9 is neither.
std::string pattern(int i) { return "^https://shop\\.example\\.com/section-" + std::to_string(i) + "(/|$)"; }

// Builds the configuration in memory, with no file read. Entry i of each of the three lists
// carries the same pattern, so one URL selects the same position in the tab bar, menu bar and
// floating button lists.
core::TarnwickConfigData chromeConfig() {
    core::TarnwickConfigData config;
    config.launchUrl = "https://shop.example.com/";
    core::StickyFooter footer;
    footer.enable = true;
    // The lists are optional, so each is created empty before the loop pushes through it; using ->
    // on one without a value is undefined behaviour.
    footer.data.emplace();
    core::SecondaryFooter secondary;
    secondary.menus.emplace();
    config.floatingActionButtonData.emplace();
    for (int i = 0; i < kRules; ++i) {
        core::StickyFooterData tabs;
        tabs.regEx = pattern(i);
        for (int t = 0; t < 5; ++t)
            tabs.tabs.push_back({"fas fa-home", "https://shop.example.com/tab-" + std::to_string(t),
                                 std::string("Tab ") + std::to_string(t)});
        footer.data->push_back(tabs);
        core::SecondaryFooterMenu menu;
        menu.regex = pattern(i);
        menu.items.emplace();
        for (int m = 0; m < 24; ++m)
            menu.items->push_back(core::SecondaryFooterMenuItem{
                "Item " + std::to_string(m), "https://shop.example.com/m" + std::to_string(m), {}});
        secondary.menus->push_back(menu);
        core::FABDataItem fab;
        fab.regex = pattern(i);
        fab.fileName = "fab.png";
        config.floatingActionButtonData->push_back(fab);
    }
    // Copied in only after the loop, because the copy takes the entries present at that moment.
    config.stickyFooter = footer;
    config.secondaryFooter = secondary;
    return config;
}

struct Scene {
    Scene() { core::TarnwickConfig::sharedConfig = chromeConfig(); }
    // Must stay above platform, whose initialiser calls into it. Both members are ready before the
    // constructor body sets the shared configuration.
    app::testing::AppServicesScope scope;
    platform::headless::HeadlessPlatform& platform = scope.platform();
};

void BM_ThreeLookupsPerUrlChange(benchmark::State& state) {
    Scene scene;
    // With 50 rules this is section-49, which the first 49 patterns reject and the last accepts.
    const std::string url = "https://shop.example.com/section-" + std::to_string(kRules - 1) + "/item?id=42";
    for (auto _ : state) {
        auto tabs = app::getBottomNavData(url);
        auto menu = app::getSecondaryBottomNavData(url);
        auto fab = app::FloatingActionButton::getFABDataItem(url);
        // Keeps the compiler from dropping lookups whose results are otherwise unused.
        benchmark::DoNotOptimize(tabs);
        benchmark::DoNotOptimize(menu);
        benchmark::DoNotOptimize(fab);
    }
}
BENCHMARK(BM_ThreeLookupsPerUrlChange)->Repetitions(9)->ReportAggregatesOnly(true);

// A view whose body is the chrome piece, rebuilt on every tap of its counter.
template <class Piece>
struct Rebuilt : ui::View {
    explicit Rebuilt(Piece piece) : piece(std::move(piece)) {}
    ui::Node body(ui::Context& cx) const override {
        // Each tap stores a value one higher than the last, so the state really changes every
        // time.
        auto count = cx.state("count", 0);
        // The piece is copied into the node, since body is const and needs it again at the next
        // rebuild.
        return ui::ZStack(ui::Node(piece), ui::Text("bump").onTap([count] { count.set(count.get() + 1); }));
    }
    Piece piece;
};

// The caller makes the piece before Scene exists, so its data comes from the caller's own
// chromeConfig() call. The first build happens outside the timed loop, which covers finding the
// text and tapping it.
template <class Piece>
void rebuild(benchmark::State& state, Piece piece) {
    Scene scene;
    ui::HeadlessHost host(scene.platform, Rebuilt<Piece>(std::move(piece)));
    for (auto _ : state) host.tap(ui::byText("bump"));
}

void BM_TabBarRebuild(benchmark::State& state) {
    // Copied by value, as the configuration it comes from is a temporary gone at the end of this
    // statement.
    const auto data = chromeConfig().stickyFooter->data->back();
    // The constant URL equals the link of tab 2, the third of the five.
    rebuild(state, app::BottomNavigationBar({.bottomSafeArea = false,
                                             .data = data,
                                             .screenWidth = 390,
                                             .currentUrl = ui::Binding<std::optional<std::string>>::constant(
                                                 "https://shop.example.com/tab-2")}));
}
BENCHMARK(BM_TabBarRebuild)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_MenuSheetRebuild(benchmark::State& state) {
    auto menu = *chromeConfig().secondaryFooter->menus->back();
    rebuild(state, app::SecBottomNavExpandedView({.screenHeight = 844, .screenWidth = 390, .data = menu}));
}
BENCHMARK(BM_MenuSheetRebuild)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
