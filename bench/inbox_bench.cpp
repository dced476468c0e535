// The notification inbox at 10,000 stored notifications, on a real SQLite file
// in a temporary folder:
// - Insert10000: 10,000 inserts as the writer makes them (a fresh id and the
//   current time each), one transaction each, into an empty store;
// - MarkReadAndRepublish: one mark-read and the whole list read again and
//   published (the view model's change path; must stay under 20 ms);
// - InboxScreenRebuild: the inbox screen built again over the 10,000 rows on
//   the headless host, with the memory the built screen holds;
// - RowsRebuild: the inbox's rows alone in a scrolling lazy stack, built
//   whole (ForEach: what the screen did before it windowed its list) and
//   windowed (LazyForEach: what it does), side by side.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <numeric>
#include <string>

#include "CommonUIComponents/CustomDivider.h"
#include "ResidentMemory.h"
#include "TarnwickScreens/NotificationScreen/Components/NotificationItemView.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreen.h"
#include "app/support/AppServicesScope.h"
#include "platform/DeviceInfoPort.h"
#include "ui/headless/HeadlessHost.h"

namespace {

namespace fs = std::filesystem;
using namespace twk;
using namespace twk::app;

constexpr int kRows = 10000;

class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "twk-inbox-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

NotificationData writerRecord(int i, double now) {
    return {.id = platform::makeRandomUuid(),
            .title = "Notification " + std::to_string(i),
            .body = "A body of ordinary length that says what the notification is about.",
            .isRead = false,
            .imageUrl = i % 10 == 0 ? "https://example.com/picture.png" : "",
            .deepLink = "https://example.com/item/" + std::to_string(i),
            .date = now};
}

std::shared_ptr<CoreDataNotificationService> filledStore(const fs::path& folder) {
    auto store = std::make_shared<CoreDataNotificationService>(std::make_shared<CoreDataManager>("Tarnwick", folder));
    for (int i = 0; i < kRows; ++i) store->insertNotification(writerRecord(i, 1.7e9 + i));
    return store;
}

void Insert10000(benchmark::State& state) {
    testing::AppServicesScope scope;
    for (auto _ : state) {
        state.PauseTiming();
        Folder folder;
        CoreDataNotificationService store(std::make_shared<CoreDataManager>("Tarnwick", folder.path));
        state.ResumeTiming();
        for (int i = 0; i < kRows; ++i) store.insertNotification(writerRecord(i, scope.platform().clock->now() + i));
    }
}
BENCHMARK(Insert10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void MarkReadAndRepublish(benchmark::State& state) {
    testing::AppServicesScope scope;
    Folder folder;
    auto store = filledStore(folder.path);
    auto model = NotificationScreenViewModel::make(store);
    std::size_t next = 0;
    for (auto _ : state) {
        model->updateNotification(model->notifications.get()[next++ % kRows]);
        scope.platform().runUntilIdle();
    }
    if (model->notifications.get().size() != kRows) state.SkipWithError("rows lost");
}
BENCHMARK(MarkReadAndRepublish)->Unit(benchmark::kMillisecond);

void InboxScreenRebuild(benchmark::State& state) {
    testing::AppServicesScope scope;
    Folder folder;
    auto store = filledStore(folder.path);
    auto model = NotificationScreenViewModel::make(store);
    const double before = bench::residentMb();
    ui::HeadlessHost host(scope.platform(), NotificationScreen({.config = {"#FFFFFF", "#111111", "Notifications"},
                                                                .viewModel = [model] { return model; }}));
    host.advance(0);
    state.counters["screen_mb"] = bench::residentMb() - before;
    for (auto _ : state) {
        model->controllerDidChangeContent();
        host.settle();
    }
}
BENCHMARK(InboxScreenRebuild)->Unit(benchmark::kMillisecond);

// The screen's rows (item and divider) over the model's list, rebuilt on
// every republication.
struct Rows : ui::View {
    std::shared_ptr<NotificationScreenViewModel> model;
    bool windowed = false;
    Rows(std::shared_ptr<NotificationScreenViewModel> m, bool w) : model(std::move(m)), windowed(w) {}
    ui::Node body(ui::Context& cx) const override {
        cx.observe(*model);
        std::vector<std::size_t> positions(model->notifications.get().size());
        std::iota(positions.begin(), positions.end(), std::size_t{0});
        auto idOf = [model = model](std::size_t i) { return *model->notifications.get()[i].id; };
        auto row = [model = model](std::size_t i) {
            return ui::VStack(
                {.spacing = 0},
                ui::Node(NotificationItemView({.notification = model->notifications.get()[i].toNotificationData(),
                                               .screenWidth = 390,
                                               .accessibilityId = notificationRowId(i)})),
                ui::Node(CustomDivider()));
        };
        return ui::ScrollView(ui::LazyVStack({.spacing = 0}, windowed ? ui::LazyForEach(std::move(positions), idOf, row)
                                                                      : ui::ForEach(positions, idOf, row)));
    }
};

void RowsRebuild(benchmark::State& state) {
    testing::AppServicesScope scope;
    Folder folder;
    auto store = filledStore(folder.path);
    auto model = NotificationScreenViewModel::make(store);
    scope.platform().runUntilIdle();
    const double before = bench::residentMb();
    ui::HeadlessHost host(scope.platform(), Rows(model, state.range(0) == 1));
    host.advance(0);
    state.counters["screen_mb"] = bench::residentMb() - before;
    for (auto _ : state) {
        model->controllerDidChangeContent();
        host.settle();
    }
    state.counters["rows_built"] = static_cast<double>(host.count(ui::byView<NotificationItemView>()));
    state.SetLabel(state.range(0) == 1 ? "windowed (LazyForEach)" : "whole (ForEach)");
}
BENCHMARK(RowsRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
