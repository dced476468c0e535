// What the GTK host adds to a rebuild: syncing the widgets of a list screen
// after one value changed, and drawing a screen for the first time. Needs a
// display (run under xvfb-run -a). Layout and painting are GTK's and not
// counted here.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/desktop/host/GtkHost.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "ui/Ui.h"

using namespace twk;

namespace {

struct Model : ui::ObservableObject {
    ui::Published<int> tick{*this, 0};
};

struct Screen : ui::View {
    std::shared_ptr<Model> model;
    int rows = 0;
    Screen(std::shared_ptr<Model> m, int n) : model(std::move(m)), rows(n) {}
    ui::Node body(ui::Context& cx) const override {
        auto& m = cx.observe(*model);
        std::vector<int> ids(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) ids[static_cast<std::size_t>(i)] = i;
        return ui::ScrollView(ui::LazyVStack(
            {.spacing = 0},
            ui::ForEach(
                ids, [](int i) { return i; },
                [&m](int i) {
                    return ui::HStack({.spacing = 8},
                                      ui::Circle().fill(ui::colors::systemGray).frame({.width = 25, .height = 25}),
                                      ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 2},
                                                 ui::Text("Title " + std::to_string(i))
                                                     .font({.size = 17, .weight = ui::FontWeight::bold}),
                                                 ui::Text("Body text of the row")
                                                     .font({.size = 15})
                                                     .foregroundColor(ui::colors::gray)),
                                      ui::Spacer(), ui::Text(i == 0 ? std::to_string(m.tick.get()) : "-"))
                        .padding(ui::horizontalEdges, 16)
                        .padding(ui::verticalEdges, 10)
                        .background(ui::colors::white)
                        .onTap([] {});
                })));
    }
};

bool ready() {
    static const bool ok = [] {
        if (!gtk_init_check()) return false;
        platform::Services s;
        s.mainQueue = std::make_shared<platform::desktop::GLibMainQueue>();
        s.notifications = std::make_shared<platform::NotificationCenter>();
        platform::installServices(s);
        return true;
    }();
    return ok;
}

void drain() {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

void BM_RebuildAndSyncWidgets(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("no display");
        return;
    }
    auto model = std::make_shared<Model>();
    platform::desktop::GtkHost host(ui::Node(Screen(model, static_cast<int>(state.range(0)))));
    drain();
    for (auto _ : state) {
        model->tick = model->tick.get() + 1;
        drain();
    }
    state.counters["widgets"] = static_cast<double>(host.counts().created);
}
BENCHMARK(BM_RebuildAndSyncWidgets)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_FirstDraw(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("no display");
        return;
    }
    auto model = std::make_shared<Model>();
    for (auto _ : state) {
        platform::desktop::GtkHost host(ui::Node(Screen(model, static_cast<int>(state.range(0)))));
        benchmark::DoNotOptimize(host.widget());
    }
    drain();
}
BENCHMARK(BM_FirstDraw)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
