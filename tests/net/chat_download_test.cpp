/*
 * Downloads files through the chat screen from a real local server and checks what is saved,
 * shared or logged. One server serves the whole run, while each test gets its own app fixture,
 * window and screen. download() returns once a share sheet or a failure line has been added, and
 * the tests then compare those counts and the files in the documents folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "VantlyMurmel/MurmelViewController.h"
#include "app/support/AppFixture.h"
#include "platform/net/CurlUrlLoader.h"
#include "support/FixtureServer.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using app::murmel::DownloadManager;
using app::murmel::MurmelViewController;
using app::murmel::MurmelWindow;

test_support::FixtureServer chatServer;
const fs::path chatSite = fs::temp_directory_path() / ("twk-chat-site-" + std::to_string(getpid()));

class ChatServerEnvironment : public ::testing::Environment {
public:
    // A fatal failure here makes GoogleTest skip the tests, though TearDown still runs.
    void SetUp() override { ASSERT_TRUE(chatServer.start(chatSite)) << "the fixture server did not start"; }
    void TearDown() override {
        chatServer.stop();
        std::error_code ec;
        fs::remove_all(chatSite, ec);
    }
};
// Initialising this variable registers the environment before the tests run; GoogleTest owns the
// object and deletes it.
const auto* const chatEnvironment = ::testing::AddGlobalTestEnvironment(new ChatServerEnvironment);

// The chat screen's download over real HTTP: the headless platform with the
// libcurl loader in place of its fake, the chat screen presented.
class ChatDownloadTest : public ::testing::Test {
protected:
    ChatDownloadTest() {
        platform::services().urlLoader = std::make_shared<platform::net::CurlUrlLoader>(
            platform::net::CurlUrlLoader::Options{.temporaryDirectory = f.platform.folders->root() / "tmp"});
        MurmelWindow::makeKey(window);
        screen = MurmelViewController::make(chatServer.url("/chat/"), nullptr);
        screen->present(true);
    }

    // Downloads `path` and waits for the answer: a share sheet, or the
    // console's failure line.
    void download(const std::string& path) {
        // Counts from before the request let a test download repeatedly: an earlier sheet or
        // failure line can't end this wait.
        const auto shares = f.platform.presenter->presentations.size();
        const auto lines = failures();
        DownloadManager().downloadFile(chatServer.url(path), chatServer.url("/chat/"), screen);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Running out of time isn't reported here; the caller's checks on sheets and failure lines
        // have to catch it.
        while (f.platform.presenter->presentations.size() == shares && failures() == lines &&
               std::chrono::steady_clock::now() < deadline) {
            f.platform.queue->waitForDueWork(0.05);
            f.platform.runUntilIdle();
        }
    }
    std::size_t failures() const {
        std::size_t n = 0;
        // Searching backwards from position 0 matches only at the line's start, and each match
        // adds 1.
        for (const auto& line : f.platform.console->lines()) n += line.rfind("Chat download failed: ", 0) == 0;
        return n;
    }
    fs::path documents() { return *f.platform.folders->documentsDirectory(); }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        // A file that can't be opened reads as an empty string, so comparing with the expected
        // text fails then too.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string sharedFile(std::size_t i) {
        return f.platform.presenter->presentations.at(i).shareSheet.items.at(0).value;
    }

    // Declared first so that it is built before the window and screen and destroyed after them.
    app::testing::AppFixture f;
    std::shared_ptr<MurmelWindow> window = std::make_shared<MurmelWindow>();
    std::shared_ptr<MurmelViewController> screen;
};

TEST_F(ChatDownloadTest, A200IsSavedAndSharedA404SaysSoAndSharesNothing) {
    download("/files/report.txt");
    // The checks below index the first sheet, so the test must stop here if there is none.
    ASSERT_EQ(f.platform.presenter->presentations.size(), 1u);
    EXPECT_EQ(sharedFile(0), (documents() / "quarterly report.txt").string());
    EXPECT_EQ(read(documents() / "quarterly report.txt"), "Quarterly report\n");

    // The sheet count stays at 1 from the first download, while the failure count goes from 0 to
    // 1.
    download("/files/missing");
    EXPECT_EQ(f.platform.presenter->presentations.size(), 1u);
    EXPECT_EQ(failures(), 1u);
    EXPECT_FALSE(fs::exists(documents() / "missing"));
}

// The name decodes to ../../escape.txt. Each slash is expected to become an underscore, with one
// more put before the leading dots, giving _.._.._escape.txt.
TEST_F(ChatDownloadTest, AHostileNameStaysInTheDocumentsFolder) {
    download("/files/named?name=..%2F..%2Fescape.txt");
    ASSERT_EQ(f.platform.presenter->presentations.size(), 1u);
    EXPECT_EQ(sharedFile(0), (documents() / "_.._.._escape.txt").string());
    EXPECT_EQ(read(documents() / "_.._.._escape.txt"), "named file\n");
    // Two levels above documents is where the unaltered name would have landed.
    EXPECT_FALSE(fs::exists(documents().parent_path().parent_path() / "escape.txt"));
}

TEST_F(ChatDownloadTest, OnlyCookiesScopedToTheFileReachTheServer) {
    // A cookie whose domain merely contains the host, or of another path, is not sent.
    f.platform.cookies->cookies = {{"session", "granted", "127.0.0.1.evil.test", "/", false, false, {}},
                                   {"session", "granted", "127.0.0.1", "/other", false, false, {}}};
    download("/files/needs-cookie");
    EXPECT_TRUE(f.platform.presenter->presentations.empty());
    EXPECT_EQ(failures(), 1u);

    // The two unsuitable cookies stay in the list with the same name and value, so the changed
    // outcome comes from this one's scope: its path /files covers /files/needs-cookie.
    f.platform.cookies->cookies.push_back({"session", "granted", "127.0.0.1", "/files", false, false, {}});
    download("/files/needs-cookie");
    ASSERT_EQ(f.platform.presenter->presentations.size(), 1u);
    EXPECT_EQ(read(documents() / "members.txt"), "members only\n");
}

}  // namespace
}  // namespace twk
