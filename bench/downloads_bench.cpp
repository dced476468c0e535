// Downloading the 10 MB file of the loopback fixture server: the app's libcurl
// loader (transfer into a temporary file, then the move into the downloads
// folder, as the download manager does) side by side with `curl -o` of the
// same file. The curl command is timed twice: as a whole process, and by its
// own transfer time (-w %{time_total}), which leaves out its start-up. Every
// run writes a new file: the previous one is removed outside the timed part
// (replacing a 10 MB file costs as much as the transfer on some file systems).
//
// At scale: 1,000 downloads asked of the download manager at once (the
// process's threads and open descriptors sampled while they run), and the
// downloads screen over 10,000 saved files (the list read from the saved
// list and the folder, and the screen rebuilt on the headless host).
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <unordered_set>

#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"
#include "Utils/DownloadFileManager.h"
#include "app/support/AppServicesScope.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"
#include "ui/headless/HeadlessHost.h"

namespace {

namespace fs = std::filesystem;
using namespace twk;

fs::path folder();

test_support::FixtureServer& server() {
    static test_support::FixtureServer s;
    static const bool started = s.start(folder() / "site");
    (void)started;
    return s;
}

fs::path folder() {
    static const fs::path f = [] {
        const fs::path p = fs::temp_directory_path() / ("twk-download-bench-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return f;
}

void BM_LoaderDownload10MB(benchmark::State& state) {
    const std::string url = server().url("/files/big.bin");
    platform::net::CurlUrlLoader loader({.temporaryDirectory = folder() / "tmp"});
    const fs::path target = folder() / "loader.bin";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
        std::promise<std::uintmax_t> done;
        loader.download({.url = url}, [&](const platform::DownloadResponse& r) {
            std::error_code ec;
            if (r.temporaryFile) fs::rename(*r.temporaryFile, target, ec);
            done.set_value(r.statusCode == 200 && !ec ? fs::file_size(target) : 0);
        });
        const auto size = done.get_future().get();
        if (size != 10u * 1024 * 1024) state.SkipWithError("the download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10 * 1024 * 1024);
}
BENCHMARK(BM_LoaderDownload10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// One small answer (17 bytes): the loader's own cost per download.
void BM_LoaderSmallFile(benchmark::State& state) {
    const std::string url = server().url("/files/report.txt");
    platform::net::CurlUrlLoader loader({.temporaryDirectory = folder() / "tmp"});
    for (auto _ : state) {
        std::promise<int> done;
        loader.download({.url = url}, [&](const platform::DownloadResponse& r) { done.set_value(r.statusCode); });
        if (done.get_future().get() != 200) state.SkipWithError("the download failed");
    }
}
BENCHMARK(BM_LoaderSmallFile)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string curlCommand(const std::string& extra) {
    return "curl -s -o " + (folder() / "curl.bin").string() + " " + extra + " " + server().url("/files/big.bin");
}

void BM_CurlCommandDownload10MB(benchmark::State& state) {
    const std::string command = curlCommand("");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(folder() / "curl.bin");
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl is not available");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10 * 1024 * 1024);
}
BENCHMARK(BM_CurlCommandDownload10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlOwnTransferTime10MB(benchmark::State& state) {
    const std::string command = curlCommand("-w '%{time_total}'");
    for (auto _ : state) {
        fs::remove(folder() / "curl.bin");
        FILE* pipe = ::popen(command.c_str(), "r");
        double seconds = 0;
        if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) state.SkipWithError("curl is not available");
        if (pipe) ::pclose(pipe);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10 * 1024 * 1024);
}
BENCHMARK(BM_CurlOwnTransferTime10MB)->Unit(benchmark::kMillisecond)->UseManualTime();

// Entries of a folder of /proc/self (the folder's own "." and ".." left out).
int entriesOf(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (!dir) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') ++n;
    ::closedir(dir);
    return n - (std::string(folder) == "/proc/self/fd" ? 1 : 0);  // the descriptor reading the folder
}

// The most threads and open descriptors seen, sampled every millisecond on a
// thread of its own (counted in the threads, not in the descriptors).
class PeakSampler {
public:
    PeakSampler()
        : thread_([this] {
              while (!stop_) {
                  threads_ = std::max(threads_.load(), entriesOf("/proc/self/task"));
                  fds_ = std::max(fds_.load(), entriesOf("/proc/self/fd"));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~PeakSampler() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int threads() const { return threads_; }
    int fds() const { return fds_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> threads_{0}, fds_{0};
    std::thread thread_;
};

// 1,000 downloads asked of the download manager in one turn of the main
// queue, until every file is in the downloads folder and on the saved list:
// of an answer the server holds back 20 ms (so that they queue and overlap),
// and of one it gives at once (so that finished transfers wait for their
// completions, which name and move the files). The main queue is the
// headless one, run by this thread.
void BM_Manager1000QueuedDownloads(benchmark::State& state) {
    constexpr int kDownloads = 1000;
    const bool held = state.range(0) == 0;
    const std::string url = server().url(held ? "/files/slow?ms=20" : "/files/report.txt");
    state.SetLabel(held ? "answers held 20 ms" : "answers at once");
    for (auto _ : state) {
        state.PauseTiming();
        app::testing::AppServicesScope scope;
        auto& headless = scope.platform();
        platform::services().urlLoader = std::make_shared<platform::net::CurlUrlLoader>(
            platform::net::CurlUrlLoader::Options{.temporaryDirectory = headless.folders->root() / "tmp"});
        const int threadsBefore = entriesOf("/proc/self/task");
        const int fdsBefore = entriesOf("/proc/self/fd");
        auto saved = [&] {
            auto list = headless.defaults->object(app::kSaveDownloadFilesDataKey);
            return list && list->is_array() ? static_cast<int>(list->size()) : 0;
        };
        PeakSampler peak;
        state.ResumeTiming();
        for (int i = 0; i < kDownloads; ++i) app::DownloadFileManager::make()->startDownload(url, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (saved() < kDownloads && std::chrono::steady_clock::now() < deadline) {
            headless.queue->waitForDueWork(0.01);
            headless.runUntilIdle();
        }
        state.PauseTiming();
        peak.stop();
        if (saved() != kDownloads) state.SkipWithError("not every download was saved");
        // The sampler's own thread is not the loader's.
        state.counters["threads_before"] = threadsBefore;
        state.counters["threads_peak"] = peak.threads() - 1;
        state.counters["fds_before"] = fdsBefore;
        state.counters["fds_peak"] = peak.fds();
        platform::services().urlLoader.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Manager1000QueuedDownloads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The downloads folder with 10,000 files and the saved list naming them.
struct SavedDownloads {
    static constexpr int kFiles = 10000;
    SavedDownloads() {
        const auto folder = *headless.folders->documentsDirectory() / app::kDownloadsFolderName;
        fs::create_directories(folder);
        nlohmann::json list = nlohmann::json::array();
        const char* kinds[] = {".pdf", ".png", ".mp4", ".zip", ".txt"};
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "file-" + std::to_string(i) + kinds[i % 5];
            std::ofstream(folder / name) << "x";
            list.push_back({{"fileName", name}, {"time", platform::encodeDate(1.7e9 + i)}});
        }
        headless.defaults->set(app::kSaveDownloadFilesDataKey, std::move(list));
    }
    app::testing::AppServicesScope scope;
    platform::headless::HeadlessPlatform& headless = scope.platform();
};

void BM_DownloadsListLoad10000(benchmark::State& state) {
    SavedDownloads saved;
    for (auto _ : state) {
        const auto rows = app::fetchData();
        if (!rows || rows->size() != SavedDownloads::kFiles) state.SkipWithError("rows lost");
    }
}
BENCHMARK(BM_DownloadsListLoad10000)->Unit(benchmark::kMillisecond);

// The floor of that load: the folder read once, and each saved name looked
// up among the files it holds.
void BM_DownloadsListLoad10000BareFolderRead(benchmark::State& state) {
    SavedDownloads saved;
    const auto folder = *saved.headless.folders->documentsDirectory() / app::kDownloadsFolderName;
    const auto list = *saved.headless.defaults->object(app::kSaveDownloadFilesDataKey);
    for (auto _ : state) {
        std::unordered_set<std::string> present;
        for (const auto& file : fs::directory_iterator(folder)) present.insert(file.path().filename().string());
        std::size_t found = 0;
        for (const auto& entry : list) found += present.count(entry["fileName"].get<std::string>());
        if (found != SavedDownloads::kFiles) state.SkipWithError("files lost");
    }
}
BENCHMARK(BM_DownloadsListLoad10000BareFolderRead)->Unit(benchmark::kMillisecond);

// The screen rebuilt over the 10,000 rows it loaded on appearing; a change of
// the window's height is the change (the rows stay as they are).
void BM_DownloadsScreenRebuild10000(benchmark::State& state) {
    SavedDownloads saved;
    ui::HeadlessHost host(saved.headless, app::FileDownloadScreen({.config = {"#FFFFFF", "#111111", "Downloads"}}));
    host.settle();
    ui::Window window = host.runtime().window();
    for (auto _ : state) {
        window.size.height = window.size.height == 844 ? 845 : 844;
        host.runtime().setWindow(window);
        host.settle();
    }
    if (!host.exists(ui::byId(app::kDownloadsListId))) state.SkipWithError("the list did not show");
}
BENCHMARK(BM_DownloadsScreenRebuild10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (server().port() == 0) return 1;  // the fixture server did not start
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server().stop();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
