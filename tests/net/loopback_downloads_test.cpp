#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "DocumentManager.h"
#include "Utils/AppDownloadServices.h"
#include "Utils/DownloadFileManager.h"
#include "app/support/AppFixture.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"
#include "support/HeldAnswer.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using platform::DownloadResponse;
using platform::HttpCookie;
using platform::net::CurlUrlLoader;

test_support::FixtureServer server;
const fs::path serverRoot = fs::temp_directory_path() / ("twk-net-site-" + std::to_string(getpid()));

class LoopbackEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(server.start(serverRoot)) << "the fixture server did not start"; }
    void TearDown() override {
        server.stop();
        std::error_code ec;
        fs::remove_all(serverRoot, ec);
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new LoopbackEnvironment);

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The result of one download through the libcurl loader: the response and
// the body as it was on disk when the completion ran.
struct Fetched {
    DownloadResponse response;
    std::optional<std::string> body;
    std::size_t size = 0;
};

class CurlLoaderTest : public ::testing::Test {
protected:
    Fetched fetch(platform::DownloadRequest request) { return fetchWith(loader, std::move(request)); }
    // The answer is held by the completion: one that comes after the wait
    // gave up lands there, never in this returned frame.
    static Fetched fetchWith(CurlUrlLoader& loader, platform::DownloadRequest request) {
        test_support::HeldAnswer<Fetched> done;
        loader.download(std::move(request), [answer = done.callback()](const DownloadResponse& r) {
            Fetched f{r, std::nullopt, 0};
            if (r.temporaryFile) {
                f.size = fs::file_size(*r.temporaryFile);
                if (f.size < 4096) f.body = read(*r.temporaryFile);
            }
            answer(f);
        });
        EXPECT_TRUE(done.waitFor(30)) << "no answer within 30 s";
        return done.get().value_or(Fetched{});
    }

    // Removes its folder after the loader below has gone.
    struct Scratch {
        fs::path path = fs::temp_directory_path() / ("twk-curl-" + std::to_string(getpid()));
        ~Scratch() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } scratch;
    fs::path temp = scratch.path;
    CurlUrlLoader loader{{.temporaryDirectory = temp}};
};

TEST_F(CurlLoaderTest, AnswersWithStatusBodyAndSuggestedName) {
    auto report = fetch({.url = server.url("/files/report.txt")});
    EXPECT_EQ(report.response.statusCode, 200);
    EXPECT_EQ(report.body, "Quarterly report\n");
    EXPECT_EQ(report.response.suggestedFilename, "quarterly report.txt");
    EXPECT_EQ(report.response.mimeType, "text/plain");

    auto missing = fetch({.url = server.url("/files/missing")});
    EXPECT_EQ(missing.response.statusCode, 404);
    EXPECT_FALSE(missing.response.error);

    auto redirected = fetch({.url = server.url("/files/redirect")});
    EXPECT_EQ(redirected.response.statusCode, 200);
    EXPECT_EQ(redirected.response.url, server.url("/files/report.txt"));
    EXPECT_EQ(redirected.body, "Quarterly report\n");

    auto big = fetch({.url = server.url("/files/big.bin")});
    EXPECT_EQ(big.size, 10u * 1024 * 1024);

    // The temporary files go once their completions have returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::is_empty(temp) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(CurlLoaderTest, FailuresGiveNoFile) {
    for (const std::string& url : {std::string("file:///etc/hostname"), std::string("http://127.0.0.1:1/x"),
                                   std::string("gopher://127.0.0.1/")}) {
        auto f = fetch({.url = url});
        EXPECT_TRUE(f.response.error) << url;
        EXPECT_FALSE(f.response.temporaryFile) << url;
    }
}

TEST_F(CurlLoaderTest, SendsCookiesOnlyWhereTheyMatch) {
    struct Case {
        HttpCookie cookie;
        int status;
    };
    const std::vector<Case> cases = {
        {{"session", "granted", "127.0.0.1", "/files", false, false, {}}, 200},
        {{"session", "granted", "127.0.0.1", "/other", false, false, {}}, 403},
        {{"session", "granted", "127.0.0.1", "/", false, false, 1000.0}, 403},  // expired
        {{"session", "granted", "127.0.0.2", "/", false, false, {}}, 403},
    };
    // (libcurl counts loopback as a secure context, so a Secure cookie would go
    // to this server over http; the app leaves such cookies out before.)
    for (const auto& c : cases) {
        auto f = fetch({.url = server.url("/files/needs-cookie"), .cookies = {c.cookie}});
        EXPECT_EQ(f.response.statusCode, c.status) << c.cookie.domain << c.cookie.path;
    }
}

int threadsOfThisProcess() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
    return -1;
}

// Many downloads asked at once: the loader adds no thread for them, the server
// never sees more of them at once than the cap, and every one completes.
TEST_F(CurlLoaderTest, ManyDownloadsAtOnceRunAFewAtATimeAndAllComplete) {
    constexpr int kCount = 200;
    const int threadsBefore = threadsOfThisProcess();
    // Held by the completions: the fixture's loader outlives this frame, and
    // runs those still waiting when a wait below gives up.
    struct Seen {
        std::mutex mutex;
        std::vector<int> atServer;
        int failed = 0;
        std::promise<void> all;
    };
    const auto seen = std::make_shared<Seen>();
    for (int i = 0; i < kCount; ++i) {
        loader.download({.url = server.url("/files/slow?ms=10")}, [seen](const DownloadResponse& r) {
            bool last = false;
            {
                std::lock_guard lock(seen->mutex);
                if (r.statusCode == 200 && r.temporaryFile) seen->atServer.push_back(std::stoi(read(*r.temporaryFile)));
                else ++seen->failed;
                last = static_cast<int>(seen->atServer.size()) + seen->failed == kCount;
            }
            if (last) seen->all.set_value();
        });
    }
    const int threadsWhileQueued = threadsOfThisProcess();
    auto finished = seen->all.get_future();
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(seen->failed, 0);
    EXPECT_LE(threadsWhileQueued, threadsBefore);
    EXPECT_LE(*std::max_element(seen->atServer.begin(), seen->atServer.end()),
              static_cast<int>(CurlUrlLoader::Options{}.maxConcurrentTransfers));
}

// A finished transfer keeps its temporary file (and its descriptors) until
// its completion has run: while completions lag, the transfers after them
// wait, so files and descriptors stay within the cap however long the queue.
TEST_F(CurlLoaderTest, TransfersWaitWhileFinishedOnesAwaitTheirCompletions) {
    const fs::path folder = temp / "two";
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> done{0};
    // Gone before what its completions touch, whenever the test returns: it
    // ends the one under way first, and drops the rest.
    CurlUrlLoader two({.temporaryDirectory = folder, .maxConcurrentTransfers = 2});
    for (int i = 0; i < 20; ++i)
        two.download({.url = server.url("/files/report.txt")}, [&](const DownloadResponse&) {
            released.wait();
            ++done;
        });
    auto temporaryFiles = [&] {
        std::size_t n = 0;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    };
    // The first completion holds on: give the rest time to pile up behind it.
    std::size_t most = 0;
    for (int i = 0; i < 50 && most <= 2; ++i) {
        most = std::max(most, temporaryFiles());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    release.set_value();
    for (int i = 0; i < 3000 && done < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(most, 2u);
    EXPECT_EQ(done, 20);
    EXPECT_EQ(temporaryFiles(), 0u);
}

// Downloads wait their turn in the order they were asked for.
TEST_F(CurlLoaderTest, QueuedDownloadsStartInTheOrderAsked) {
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> all;
    // Gone before what its completions touch, as above.
    CurlUrlLoader one({.temporaryDirectory = temp / "one", .maxConcurrentTransfers = 1});
    for (int i = 0; i < 6; ++i) {
        one.download({.url = server.url("/files/slow?ms=20&n=" + std::to_string(i))}, [&, i](const DownloadResponse&) {
            bool last = false;
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
                last = order.size() == 6;
            }
            if (last) all.set_value();  // the last touch of this test's frame
        });
    }
    auto finished = all.get_future();
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// A body that trickles in, and one that never ends, are stopped by the
// loader's limits (small here, each case with only its own limit in reach)
// and leave no file behind.
TEST_F(CurlLoaderTest, DripFedAndEndlessBodiesAreStopped) {
    struct Case {
        std::string path;
        CurlUrlLoader::Options options;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"/files/endless?chunk=10&interval_ms=100",  // 100 bytes a second
         {.temporaryDirectory = temp / "drip", .lowSpeedBytesPerSecond = 1000, .lowSpeedSeconds = 1},
         "too slow"},
        {"/files/endless?chunk=4096&interval_ms=5",  // fast, but never ends
         {.temporaryDirectory = temp / "endless", .maxTransferSeconds = 1},
         "timed out"},
    };
    for (const auto& c : cases) {
        CurlUrlLoader limited(c.options);
        auto f = fetchWith(limited, {.url = server.url(c.path)});
        ASSERT_TRUE(f.response.error) << c.path;
        EXPECT_NE(f.response.error->find(c.why), std::string::npos) << *f.response.error;
        EXPECT_FALSE(f.response.temporaryFile) << c.path;
        EXPECT_TRUE(fs::is_empty(c.options.temporaryDirectory)) << c.path;
    }
}

// Drip-fed bodies in every transfer slot are ended once they stay below the
// low speed for its time (one console line each), so a download queued behind
// them still starts and arrives. The defaults are 1 KiB/s for 15 s; the test
// uses 1000 B/s for 1 s against bodies of 100 B/s.
TEST_F(CurlLoaderTest, DripFedTransfersInEverySlotAreEndedSoAQueuedDownloadStarts) {
    EXPECT_EQ(CurlUrlLoader::Options{}.lowSpeedBytesPerSecond, 1024);
    EXPECT_EQ(CurlUrlLoader::Options{}.lowSpeedSeconds, 15);
    auto console = std::make_shared<platform::headless::RecordingConsole>();
    std::mutex mutex;
    std::vector<std::string> order;  // under `mutex`
    std::promise<void> all;
    auto record = [&](std::string what) {
        bool last = false;
        {
            std::lock_guard lock(mutex);
            order.push_back(std::move(what));
            last = order.size() == 5;
        }
        if (last) all.set_value();  // the last touch of this test's frame
    };
    // Gone before what its completions touch, as above.
    CurlUrlLoader limited({.temporaryDirectory = temp / "slots",
                           .maxConcurrentTransfers = 4,
                           .lowSpeedBytesPerSecond = 1000,
                           .lowSpeedSeconds = 1,
                           .console = console});
    // Four askers, as one alone never holds every slot.
    for (int i = 0; i < 4; ++i)
        limited.download({.url = server.url("/files/endless?chunk=10&interval_ms=100"),
                          .queue = "https://page" + std::to_string(i) + ".test"},
                         [&](const DownloadResponse& r) { record(r.error ? *r.error : "no error"); });
    limited.download({.url = server.url("/files/report.txt"), .queue = "https://page0.test"},
                     [&](const DownloadResponse& r) { record(r.temporaryFile && !r.error ? "arrived" : "failed"); });
    ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::lock_guard lock(mutex);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order.back(), "arrived");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(order[i], "too slow: less than 1000 bytes/s for 1 s");
    const auto lines = console->lines();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "Download stopped, too slow: less than 1000 bytes/s for 1 s: 127.0.0.1"),
        4);
}

// A page that asks for many drip-fed downloads (each just fast enough not to
// be stopped) holds up its own downloads, not another asker's: one queue never
// holds every slot, and the queues take turns.
TEST_F(CurlLoaderTest, APagesDripFedDownloadsDoNotHoldUpAnotherAskersDownload) {
    CurlUrlLoader loader({.temporaryDirectory = temp / "fair", .maxConcurrentTransfers = 4, .lowSpeedSeconds = 600});
    auto stop = std::make_shared<std::atomic<bool>>(false);
    for (int i = 0; i < 40; ++i)
        loader.download({.url = server.url("/files/endless?chunk=1&interval_ms=200"),
                         .queue = "https://flood.test",
                         .cancelled = stop},
                        [](const DownloadResponse&) {});
    for (const auto& [queue, path] : std::vector<std::pair<std::string, std::string>>{
             {"", "/files/report.txt"}, {"https://shop.test", "/files/big.bin?size=1000"}}) {
        auto done = std::make_shared<std::promise<std::string>>();
        loader.download({.url = server.url(path), .queue = queue}, [done](const DownloadResponse& r) {
            done->set_value(r.temporaryFile && !r.error ? "arrived" : "failed");
        });
        auto answer = done->get_future();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << path;
        EXPECT_EQ(answer.get(), "arrived") << path;
    }
    stop->store(true);
}

// A body that would leave the disk with less than the margin free is stopped:
// one whose announced length is too large, and one without a length that
// keeps coming (the free figure here shrinks with what the loader wrote).
TEST_F(CurlLoaderTest, ADownloadThatWouldLeaveTooLittleFreeSpaceFails) {
    static constexpr std::uint64_t kMargin = 100ull * 1024 * 1024;
    const fs::path folder = temp / "disk";
    CurlUrlLoader tight({.temporaryDirectory = folder,
                         .maxTransferSeconds = 30,
                         .freeSpace = [](const fs::path& at) -> std::optional<std::uint64_t> {
                             std::uint64_t used = 0;
                             std::error_code ec;
                             for (const auto& e : fs::directory_iterator(at, ec)) used += e.file_size(ec);
                             return kMargin + 4 * 1024 * 1024 - std::min<std::uint64_t>(used, kMargin);
                         }});
    ASSERT_EQ(CurlUrlLoader::Options{}.minimumFreeBytes, kMargin);
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/files/big.bin?size=" + std::to_string(5 * 1024 * 1024), false},
        {"/files/endless?chunk=65536&interval_ms=1", false},
        {"/files/big.bin?size=" + std::to_string(1024 * 1024), true},
        {"/files/report.txt", true},
    };
    for (const auto& [path, fits] : cases) {
        auto f = fetchWith(tight, {.url = server.url(path)});
        EXPECT_EQ(f.response.temporaryFile.has_value(), fits) << path;
        if (!fits) {
            ASSERT_TRUE(f.response.error) << path;
            EXPECT_NE(f.response.error->find("not enough free space"), std::string::npos) << *f.response.error;
        }
    }
}

// A caller's size limit: a body up to it arrives whole, one past it (announced
// or endless) fails with no file.
TEST_F(CurlLoaderTest, ABodyLargerThanTheCallersLimitFails) {
    const std::uint64_t limit = 1024 * 1024;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/files/big.bin?size=" + std::to_string(limit), true},
        {"/files/big.bin?size=" + std::to_string(limit + 1), false},
        {"/files/endless?chunk=65536&interval_ms=1", false},
    };
    for (const auto& [path, fits] : cases) {
        auto f = fetch({.url = server.url(path), .maxBytes = limit});
        EXPECT_EQ(f.response.temporaryFile.has_value(), fits) << path;
        if (fits) EXPECT_EQ(f.size, limit) << path;
        else {
            ASSERT_TRUE(f.response.error) << path;
            EXPECT_NE(f.response.error->find("larger than 1048576 bytes"), std::string::npos) << *f.response.error;
        }
    }
}

// Temporary files of the loader's naming that no loader holds (a killed run's)
// go at start-up; files of other names, and one a loader holds, stay. A
// temporary folder that is a link to another folder is not the loader's own:
// nothing in it goes.
TEST_F(CurlLoaderTest, StaleTemporaryFilesAreRemovedAtStartUp) {
    // In the order a sorted listing gives them.
    const std::vector<std::string> names = {"download-a1B2c3",     "notes.txt",           "twk-download-Zz9Yy8",
                                            "twk-download-a1B2c3", "twk-download-held00", "twk-download-long-name"};
    struct Case {
        const char* name;
        bool linked;  // the temporary folder a link to the folder that holds the files
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"the loader's own folder",
         false,
         {"download-a1B2c3", "notes.txt", "twk-download-held00", "twk-download-long-name"}},
        {"a link to another folder", true, names},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp / "stale";
        const fs::path link = temp / "stale-link";
        fs::remove_all(folder);
        fs::remove(link);
        fs::create_directories(folder);
        if (c.linked) fs::create_directory_symlink(folder, link);
        for (const auto& name : names) std::ofstream(folder / name) << "left over";
        const int held = ::open((folder / "twk-download-held00").c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        {
            CurlUrlLoader fresh({.temporaryDirectory = c.linked ? link : folder});
            EXPECT_EQ(fetchWith(fresh, {.url = server.url("/files/report.txt")}).response.statusCode, 200);
        }
        ::close(held);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
    }
}

TEST(ContentDisposition, FileNames) {
    using platform::net::fileNameFromContentDisposition;
    EXPECT_EQ(fileNameFromContentDisposition("attachment; filename=\"a b.txt\""), "a b.txt");
    EXPECT_EQ(fileNameFromContentDisposition("attachment; filename=plain.txt"), "plain.txt");
    EXPECT_EQ(fileNameFromContentDisposition("attachment; filename=\"x.txt\"; filename*=UTF-8''%C3%A9t%C3%A9.txt"),
              "\u00e9t\u00e9.txt");
    EXPECT_EQ(fileNameFromContentDisposition("attachment; filename=\"q\\\"uote.txt\""), "q\"uote.txt");
    EXPECT_EQ(fileNameFromContentDisposition("inline"), "");
}

// The downloads subsystem over real HTTP: the headless platform with the
// libcurl loader in place of its fake.
class LoopbackDownloadsTest : public ::testing::Test {
protected:
    LoopbackDownloadsTest() {
        platform::services().urlLoader = std::make_shared<CurlUrlLoader>(
            CurlUrlLoader::Options{.temporaryDirectory = f.platform.folders->root() / "tmp"});
    }
    // Runs what the loader hands to the main queue until `done` holds.
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            f.platform.queue->waitForDueWork(0.05);
            f.platform.runUntilIdle();
        }
        return done();
    }
    fs::path documents() { return *f.platform.folders->documentsDirectory(); }
    std::size_t saved() {
        auto list = f.platform.defaults->object("saveDownloadFilesData");
        return list && list->is_array() ? list->size() : 0;
    }

    app::testing::AppFixture f;
};

TEST_F(LoopbackDownloadsTest, TheDownloadManagerSavesSuccessfulAnswersOnly) {
    app::DownloadFileManager::make()->startDownload(server.url("/files/missing"), true);
    app::DownloadFileManager::make()->startDownload(server.url("/files/report.txt"), true);
    ASSERT_TRUE(runUntil([&] { return saved() == 1; }));
    app::DownloadFileManager::make()->startDownload(server.url("/files/big.bin"), true);
    ASSERT_TRUE(runUntil([&] { return saved() == 2; }));
    EXPECT_EQ(read(documents() / "Downloads" / "report.txt"), "Quarterly report\n");
    EXPECT_EQ(fs::file_size(documents() / "Downloads" / "big.bin"), 10u * 1024 * 1024);
    EXPECT_FALSE(fs::exists(documents() / "Downloads" / "missing"));
    EXPECT_EQ(f.toast->messages.size(), 2u);
}

TEST_F(LoopbackDownloadsTest, TheShareDownloadCarriesTheWebViewsCookies) {
    f.platform.cookies->cookies = {{"session", "granted", "127.0.0.1", "/files", false, false, {}},
                                   {"session", "stolen", ".example.com", "/", false, false, {}}};
    app::DocumentManager().downloadFile(server.url("/files/needs-cookie"), std::string("for you"), server.url("/"));
    ASSERT_TRUE(runUntil([&] { return !f.platform.presenter->presentations.empty(); }));
    EXPECT_EQ(read(documents() / "members.txt"), "members only\n");
    EXPECT_EQ(f.platform.presenter->presentations[0].shareSheet.items[1].value, "for you");

    // Without the cookie the server refuses, and nothing is stored or shared.
    f.platform.cookies->cookies.clear();
    app::DocumentManager().downloadFile(server.url("/files/needs-cookie"), std::nullopt, server.url("/"));
    app::DocumentManager().downloadFile(server.url("/files/report.txt"), std::nullopt, server.url("/"));
    ASSERT_TRUE(runUntil([&] { return f.platform.presenter->presentations.size() == 2; }));
    EXPECT_EQ(f.platform.presenter->presentations[1].shareSheet.items[0].value,
              (documents() / "quarterly report.txt").string());
    EXPECT_FALSE(fs::exists(documents() / "members_1.txt"));
}

}  // namespace
}  // namespace twk
