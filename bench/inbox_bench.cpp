// The notification inbox at 10,000 stored notifications, on a real SQLite file
// in a temporary folder:
// - Insert10000: 10,000 inserts as the writer makes them (a fresh id and the
//   current time each), one transaction each, into an empty store;
// - MarkReadAndRepublish: one mark-read and the whole list read again and
//   published (the view model's change path; must stay under 20 ms);
// - InboxScreenRebuild: the inbox screen built again over the 10,000 rows on
//   the headless host, which builds every row (the desktop host's list makes
//   widgets only for the rows in view, so this is the upper bound).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TarnwickScreens/NotificationScreen/NotificationScreen.h"
#include "app/support/AppServicesScope.h"
#include "platform/DeviceInfoPort.h"
#include "ui/HeadlessHost.h"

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
    ui::HeadlessHost host(scope.platform(), NotificationScreen({.config = {"#FFFFFF", "#111111", "Notifications"},
                                                                .viewModel = [model] { return model; }}));
    host.advance(0);
    for (auto _ : state) {
        model->controllerDidChangeContent();
        host.settle();
    }
}
BENCHMARK(InboxScreenRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
