// Downloading the 10 MB file of the loopback fixture server: the app's libcurl
// loader (transfer into a temporary file, then the move into the downloads
// folder, as the download manager does) side by side with `curl -o` of the
// same file. The curl command is timed twice: as a whole process, and by its
// own transfer time (-w %{time_total}), which leaves out its start-up. Every
// run writes a new file: the previous one is removed outside the timed part
// (replacing a 10 MB file costs as much as the transfer on some file systems).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"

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
