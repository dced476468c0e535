// A process killed at any moment of a burst of writes - settings, inbox rows,
// downloads moved in from the loader and downloads decoded from page data -
// leaves at the next start: a settings file that loads, holding one whole
// snapshot; an inbox database that opens with every row whole; a downloads
// folder where every entry has its file and every download from the loader its
// entry (files decoded from page data have none), each file with its whole
// content.
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "BlobUrlFileDownloadUtil.h"
#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"
#include "TarnwickScreens/NotificationScreen/CoreDataNotificationService.h"
#include "Utils/DownloadFileManager.h"
#include "app/support/AppFixture.h"
#include "app/support/KilledChild.h"
#include "platform/DeviceInfoPort.h"
#include "platform/UserDefaults.h"

namespace twk::app::testing {
namespace {

namespace fs = std::filesystem;

// The documents folder inside a folder that outlives the processes.
class FixedFolders final : public platform::AppFolders {
public:
    explicit FixedFolders(fs::path root) : root_(std::move(root)) {}
    std::optional<fs::path> documentsDirectory() override {
        std::error_code ec;
        fs::create_directories(root_ / "Documents", ec);
        return root_ / "Documents";
    }

private:
    fs::path root_;
};

// What a file of each kind holds: the loader's downloads are small, the
// decoded ones large enough that a kill often lands while one is written.
std::string contentFor(const std::string& fileName) {
    const bool decoded = fileName.find("-page-") != std::string::npos;
    const std::size_t size = decoded ? 3u << 20 : 48u << 10;
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return content;
}

std::string base64(const std::string& bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned value = 0;
        for (std::size_t k = 0; k < 3; ++k) value = value << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(value >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::string settingsNote(long long count) { return std::string(4000, 'n') + std::to_string(count); }

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The app's stores over one folder, as a launch makes them.
struct Stores {
    explicit Stores(const fs::path& root)
        : defaults(std::make_shared<platform::FileUserDefaults>(root / "settings.json", *f.platform.console,
                                                                f.platform.queue)),
          inbox(std::make_shared<CoreDataManager>("Tarnwick", root)) {
        auto& ports = platform::services();
        ports.userDefaults = defaults;
        ports.folders = std::make_shared<FixedFolders>(root);
        core::DownloadFileManager downloads;
        downloads.enable = true;
        f.config().downloadFileManager = downloads;
    }
    AppFixture f;
    std::shared_ptr<platform::FileUserDefaults> defaults;
    CoreDataNotificationService inbox;
};

// The child: bursts of writes until killed, one line per finished round.
TEST(CrashSafetyKillChild, WritesUntilKilled) {
    const char* root = std::getenv("TWK_CRASH_FOLDER");
    const char* round = std::getenv("TWK_CRASH_ROUND");
    const int out = killPipe();
    if (!root || !round || out < 0) GTEST_SKIP() << "started by CrashSafety only";
    Stores stores(root);
    auto& f = stores.f;
    const fs::path scratch = fs::path(root) / "loader";
    fs::create_directories(scratch);
    auto& blobs = BlobUrlFileDownloadUtil::shared();
    for (long long i = 0;; ++i) {
        const std::string tag = std::string("r") + round + "-" + std::to_string(i);
        // Settings: two keys that always change together.
        const long long count = stores.defaults->integer("burst.count") + 1;
        stores.defaults->setInteger("burst.count", count);
        stores.defaults->setString("burst.note", settingsNote(count));
        // Inbox rows.
        for (int n = 0; n < 3; ++n) {
            const NotificationData row{.id = platform::makeRandomUuid(),
                                       .title = "burst " + tag,
                                       .body = std::string(300, 'b'),
                                       .isRead = false,
                                       .imageUrl = "",
                                       .deepLink = "",
                                       .date = 1e9 + static_cast<double>(i * 3 + n)};
            stores.inbox.insertNotification(row);
        }
        // A download from the loader, then one decoded from page data.
        const std::string loaded = tag + "-loader-" + ".bin";
        DownloadFileManager::make()->startDownload("https://files.example/" + loaded, false);
        if (!f.platform.urlLoader->finish(scratch, contentFor(loaded))) _exit(6);
        const std::string decoded = tag + "-page-.bin";
        blobs.convertBase64StringToFileAndStoreIt("data:application/octet-stream;base64," + base64(contentFor(decoded)),
                                                  decoded);
        f.platform.runUntilIdle();
        // Let the settings' save timer run now and then.
        f.platform.advance(platform::FileUserDefaults::kSaveQuietSeconds);
        reportToParent(out, tag);
    }
}

// Waits until something is made in `folder` (not moved there), for at most
// five seconds; what was made before the call does not count.
void waitForSomethingMade(const fs::path& folder) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::inotify_add_watch(fd, folder.c_str(), IN_CREATE), 0);
    pollfd ready{fd, POLLIN, 0};
    ::poll(&ready, 1, 5000);
    ::close(fd);
}

// Each round starts the child on what the last one left and kills it: every
// other round at a random moment of a random round of writes, the others the
// moment something is made in the downloads folder (a download written under
// its own name would then be cut short). Then it checks what the next start finds.
TEST(CrashSafety, KillsDuringBurstsOfWritesLeaveEveryStoreWhole) {
    const fs::path root = fs::temp_directory_path() / ("twk-crash-" + std::to_string(::getpid()));
    const fs::path downloads = root / "Documents" / kDownloadsFolderName;
    fs::remove_all(root);
    fs::create_directories(downloads);
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool atANewFile = round % 2 == 1;
        const std::size_t rounds = atANewFile ? 1 : 1 + random() % 4;
        const auto pause = std::chrono::microseconds(random() % 40000);
        const auto child =
            runAndKill("CrashSafetyKillChild.WritesUntilKilled",
                       {{"TWK_CRASH_FOLDER", root.string()}, {"TWK_CRASH_ROUND", std::to_string(round)}}, rounds, [&] {
                           if (atANewFile) waitForSomethingMade(downloads);
                           else std::this_thread::sleep_for(pause);
                       });
        ASSERT_TRUE(child.killedBySignal) << "child status " << child.status;

        // The next start.
        Stores stores(root);
        EXPECT_EQ(stores.f.platform.console->lines(), std::vector<std::string>{}) << "every store opened quietly";
        for (const auto& entry : fs::directory_iterator(root))
            EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos) << entry.path();
        const long long count = stores.defaults->integer("burst.count");
        if (count > 0) {
            EXPECT_EQ(stores.defaults->string("burst.note"), settingsNote(count));
        }

        std::string integrity;
        stores.inbox.coreDataManager().read([&](sqlite3* db) {
            sqlite3_exec(
                db, "PRAGMA integrity_check",
                [](void* into, int, char** values, char**) {
                    *static_cast<std::string*>(into) += values[0] ? values[0] : "";
                    return 0;
                },
                &integrity, nullptr);
        });
        EXPECT_EQ(integrity, "ok");
        for (const auto& row : stores.inbox.fetchNotifications()) {
            EXPECT_EQ(row.title.value_or("").rfind("burst r", 0), 0u);
            EXPECT_EQ(row.body, std::string(300, 'b'));
        }

        DownloadFileManager::reenterUnlistedFiles();
        const auto rows = fetchData();
        ASSERT_TRUE(rows.has_value());
        std::set<std::string> listed;
        for (const auto& row : *rows) listed.insert(row.fileName.value_or(""));
        EXPECT_EQ(listed.size(), rows->size()) << "no file is listed twice";
        // Files decoded from page data are never listed.
        std::set<std::string> loaded;
        for (const auto& entry : fs::directory_iterator(downloads)) {
            const std::string name = entry.path().filename().string();
            if (name.find("-loader-") != std::string::npos) loaded.insert(name);
            EXPECT_TRUE(read(entry.path()) == contentFor(name)) << name << " is not whole";
        }
        EXPECT_EQ(listed, loaded) << "every entry has its file and every download its entry";
        stores.defaults->flush();
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace twk::app::testing
