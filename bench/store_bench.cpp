// The settings store's cost to the thread that changes it, with a large store
// (the saved-download list of the downloads screen, N entries): each change
// saved at once and whole, on the caller's thread (how the store saved before),
// against the store's coalesced saves on its own thread. The main queue is the
// virtual one, moved on 50 ms per change as if changes came 20 a second, so
// saves really run meanwhile and the caller also pays for waiting on them. The
// floor is the change alone, in a store that saves nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Console.h"
#include "platform/UserDefaults.h"
#include "platform/headless/VirtualMainQueue.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace twk::platform;

class QuietConsole final : public Console {
public:
    void log(const std::string&) override {}
};

// Every change written whole and atomically before `set` returns.
class SaveEachChange final : public UserDefaults {
public:
    explicit SaveEachChange(fs::path file) : file_(std::move(file)) {}

protected:
    void changed(const json& content, std::uint64_t) override {
        std::string error;
        writeFileAtomically(file_, content.dump(2), error);
    }

private:
    fs::path file_;
};

struct Folder {
    fs::path path = fs::temp_directory_path() / ("twk-store-bench-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

json downloadList(std::int64_t entries) {
    json list = json::array();
    for (std::int64_t i = 0; i < entries; ++i)
        list.push_back({{"fileName", "statement-" + std::to_string(i) + ".pdf"}, {"time", {{"$date", 1.7e9 + i}}}});
    return list;
}

// `appendEntry`: the change a finished download makes (the list read, one entry
// added, the list stored); else one small value beside the list.
void change(UserDefaults& store, bool appendEntry, std::int64_t i) {
    if (!appendEntry) {
        store.setInteger("counter", i);
        return;
    }
    json list = *store.array("saveDownloadFilesData");
    list.push_back({{"fileName", "new-" + std::to_string(i) + ".pdf"}, {"time", {{"$date", 1.8e9 + i}}}});
    store.set("saveDownloadFilesData", std::move(list));
}

void run(benchmark::State& state, UserDefaults& store, headless::VirtualMainQueue* queue, bool appendEntry) {
    store.set("saveDownloadFilesData", downloadList(state.range(0)));
    store.flush();
    std::int64_t i = 0;
    for (auto _ : state) {
        change(store, appendEntry, ++i);
        if (queue) queue->advance(0.05);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SaveEachChange(benchmark::State& state, bool appendEntry) {
    Folder folder;
    SaveEachChange store(folder.path / "settings.json");
    run(state, store, nullptr, appendEntry);
}

// The floor: the change alone, saved nowhere.
void BM_NoSaves(benchmark::State& state, bool appendEntry) {
    MemoryUserDefaults store;
    run(state, store, nullptr, appendEntry);
}

void BM_CoalescedSaves(benchmark::State& state, bool appendEntry) {
    Folder folder;
    QuietConsole console;
    auto queue = std::make_shared<headless::VirtualMainQueue>();
    FileUserDefaults store(folder.path / "settings.json", console, queue);
    run(state, store, queue.get(), appendEntry);
}

}  // namespace

BENCHMARK_CAPTURE(BM_NoSaves, small_value, false)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SaveEachChange, small_value, false)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CoalescedSaves, small_value, false)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NoSaves, download_entry, true)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SaveEachChange, download_entry, true)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CoalescedSaves, download_entry, true)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
