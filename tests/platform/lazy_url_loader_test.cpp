/*
 * Checks that a LazyUrlLoader leaves its factory uncalled until the first download and then passes
 * every request to the one loader it got. The fixture's factory counts its calls and hands out a
 * shared recording loader, which answers inside download() itself, so counts and URLs can be
 * compared as soon as the calls return or the threads are joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/LazyUrlLoader.h"

using namespace twk::platform;

namespace {

// Records the URLs it is asked for and answers each at once with its URL.
struct RecordingLoader : UrlLoader {
    std::mutex mutex;
    std::vector<std::string> urls;
    void download(DownloadRequest request, std::function<void(DownloadResponse)> completion) override {
        {
            // Held for the recording only: the completion runs after the lock is released, so one
            // that starts another download does not block on this mutex.
            std::lock_guard lock(mutex);
            urls.push_back(request.url);
        }
        DownloadResponse response;
        response.url = request.url;
        response.statusCode = 200;
        completion(std::move(response));
    }
};

struct LazyUrlLoaderTest : ::testing::Test {
    std::atomic<int> made{0};
    std::shared_ptr<RecordingLoader> inner = std::make_shared<RecordingLoader>();
    // Declared after the members its factory uses, so it is built after them and destroyed before
    // them.
    LazyUrlLoader loader{[this]() -> std::shared_ptr<UrlLoader> {
        ++made;
        return inner;
    }};
};

TEST_F(LazyUrlLoaderTest, TheLoaderIsMadeByTheFirstDownloadOnlyAndGetsEveryRequest) {
    EXPECT_EQ(made, 0) << "made before anything was fetched";
    std::vector<std::string> answered;
    loader.download({.url = "http://127.0.0.1:1/a"}, [&](DownloadResponse r) { answered.push_back(r.url); });
    loader.download({.url = "http://127.0.0.1:1/b"}, [&](DownloadResponse r) { answered.push_back(r.url); });
    EXPECT_EQ(made, 1);
    EXPECT_EQ(inner->urls, (std::vector<std::string>{"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"}));
    EXPECT_EQ(answered, inner->urls);
}

TEST_F(LazyUrlLoaderTest, DownloadsStartedOnManyThreadsAtOnceMakeOneLoader) {
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            loader.download({.url = "http://127.0.0.1:1/" + std::to_string(i)}, [&](DownloadResponse) { ++answered; });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(answered, 8);
    // Read without the mutex, which is sound only because every thread that writes to it has been
    // joined.
    EXPECT_EQ(inner->urls.size(), 8u);
}

}  // namespace
