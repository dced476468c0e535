// The page action "downloadBlob" over the headless platform: a base64 data URL
// decoded into a file of the documents folder. Two bodies: a real one (random
// bytes, base64) and a hostile one made only of repeated data-URL prefixes.
// "MainThreadCall" times the call the main thread makes when the message
// arrives; "Whole" adds the work it hands on, up to the share sheet.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "BlobUrlFileDownloadUtil.h"
#include "app/support/AppServicesScope.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

using namespace twk;
namespace fs = std::filesystem;

constexpr const char* kPrefix = "data:application/octet-stream;base64,";

std::string realBody(std::size_t size) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(7);
    std::string text = kPrefix;
    text.reserve(size + text.size());
    while (text.size() < size) text.push_back(alphabet[random() % 64]);
    return text;
}

std::string repeatedPrefixes(std::size_t size) {
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) text += kPrefix;
    return text;
}

struct Scene {
    Scene() { core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{}; }
    void clearDocuments() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(*platform.folders->documentsDirectory(), ec))
            fs::remove(e.path(), ec);
        platform.presenter->presentations.clear();
        platform.console->clear();
    }
    app::testing::AppServicesScope scope;
    platform::headless::HeadlessPlatform& platform = scope.platform();
};

void run(benchmark::State& state, const std::string& dataUrl, bool whole) {
    Scene scene;
    for (auto _ : state) {
        app::BlobUrlFileDownloadUtil::shared().convertBase64StringToFileAndStoreIt(dataUrl, "a.bin");
        if (whole) scene.platform.runUntilIdle();
        state.PauseTiming();
        scene.platform.runUntilIdle();
        scene.clearDocuments();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(dataUrl.size()));
}

void BM_BlobRealBody_MainThreadCall(benchmark::State& state) {
    run(state, realBody(static_cast<std::size_t>(state.range(0))), false);
}
void BM_BlobRealBody_Whole(benchmark::State& state) {
    run(state, realBody(static_cast<std::size_t>(state.range(0))), true);
}
void BM_BlobRepeatedPrefixes_MainThreadCall(benchmark::State& state) {
    run(state, repeatedPrefixes(static_cast<std::size_t>(state.range(0))), false);
}
void BM_BlobRepeatedPrefixes_Whole(benchmark::State& state) {
    run(state, repeatedPrefixes(static_cast<std::size_t>(state.range(0))), true);
}

BENCHMARK(BM_BlobRealBody_MainThreadCall)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobRealBody_Whole)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobRepeatedPrefixes_MainThreadCall)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobRepeatedPrefixes_Whole)->Arg(256 << 10)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
