#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/Services.h"
#include "platform/UserDefaults.h"

#include "BlobUrlFileDownloadUtil.h"
#include "DocumentManager.h"
#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"
#include "Utils/DownloadFileManager.h"
#include "app/Downloads/DownloadsFixture.h"

namespace twk::app::testing {
namespace {

class UnlistedFilesTest : public DownloadsTest {
protected:
    // A download of `url` whose file lands; with `recorded` false the process
    // "dies" before the main queue records it in the list.
    void download(const std::string& url, bool recorded = true) {
        DownloadFileManager::make()->startDownload(url, false);
        ASSERT_TRUE(f.platform.urlLoader->finish(scratch(), std::string("body"), 200));
        if (recorded) f.platform.runUntilIdle();
    }
    // Page data stored by the blob and data-URL path.
    void blob(const std::string& fileName) {
        BlobUrlFileDownloadUtil::shared().convertBase64StringToFileAndStoreIt(
            "data:application/octet-stream;base64,eA==", fileName);
        f.platform.runUntilIdle();
    }
    std::vector<std::string> shownRows() {
        const auto rows = fetchData();
        std::vector<std::string> shown;
        if (rows)
            for (const auto& row : *rows) shown.push_back(row.fileName.value_or(""));
        return shown;
    }
};

void setModified(const fs::path& file, long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// The list is saved a moment after a download lands; a process killed in
// between leaves the file without its entry, and the next launch enters it
// again. Files the list never holds (blob and data-URL files, anything else in
// the folder) stay out of it.
TEST_F(UnlistedFilesTest, OnlyADownloadWhoseEntryWasLostIsEnteredAgain) {
    switchDownloads(true);
    download("https://h/listed.pdf");
    blob("page-made.bin");
    write(downloadsFolder() / "put-there.txt", "by hand");
    download("https://h/late.zip", /*recorded=*/false);
    download("https://h/early.txt", /*recorded=*/false);
    setModified(downloadsFolder() / "early.txt", 2000);
    setModified(downloadsFolder() / "late.zip", 3000);
    ASSERT_EQ(savedNames(), std::vector<std::string>{"listed.pdf"});

    DownloadFileManager::reenterUnlistedFiles();
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"listed.pdf", "early.txt", "late.zip"}));
    EXPECT_EQ(savedList()[1]["time"], (nlohmann::json{{"$date", 2000.0}}));
    DownloadFileManager::reenterUnlistedFiles();
    EXPECT_EQ(savedNames().size(), 3u) << "a second launch adds nothing";
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"late.zip", "early.txt", "listed.pdf"}));
    EXPECT_EQ(filesIn(downloadsFolder()),
              (std::vector<std::string>{"early.txt", "late.zip", "listed.pdf", "page-made.bin", "put-there.txt"}))
        << "the folder keeps no working files after the launch";
}

// A download that was recorded, then deleted: a blob file that takes its name
// later is still no download.
TEST_F(UnlistedFilesTest, ARecordedDownloadLeavesNothingToEnterAgain) {
    switchDownloads(true);
    download("https://h/report.pdf");
    fs::remove(downloadsFolder() / "report.pdf");
    storeList({});
    blob("report.pdf");
    DownloadFileManager::reenterUnlistedFiles();
    EXPECT_TRUE(savedNames().empty());
}

// A settings disk that is full when a download lands: the file is there, its
// entry only in memory. Its mark stays, so that a process killed before a
// later save succeeds enters it again at the next launch; deleting the file
// takes the mark with it, so a later file of that name is no download.
TEST_F(UnlistedFilesTest, ADownloadWhoseEntryCouldNotBeSavedKeepsItsMark) {
    switchDownloads(true);
    const fs::path settings = scratch() / "settings.json";
    // A folder in place of each of the save's temporary files (its copy's
    // and its own) fails every save, as a full disk does.
    for (const char* written : {".last-good.tmp-", ".tmp-"})
        fs::create_directory(settings.string() + written + std::to_string(::getpid()));
    const auto launch = [&] {
        auto store = std::make_shared<platform::FileUserDefaults>(settings, *f.platform.console, nullptr);
        platform::services().userDefaults = store;
        return store;
    };
    const auto listed = [] {
        std::vector<std::string> names;
        for (const auto& e : DownloadFileManager::retrieveSavedFiles().value_or(nlohmann::json::array()))
            names.push_back(e.value("fileName", ""));
        return names;
    };
    auto store = launch();
    download("https://h/kept.pdf");
    EXPECT_EQ(listed(), std::vector<std::string>{"kept.pdf"});
    EXPECT_TRUE(fs::exists(downloadsFolder() / ".unrecorded" / "kept.pdf"));
    const auto& lines = f.platform.console->lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("UserDefaults: could not save settings");
    }));

    // Killed: the next launch reads the settings as last saved (none).
    store = launch();
    EXPECT_TRUE(listed().empty());
    DownloadFileManager::reenterUnlistedFiles();
    EXPECT_EQ(listed(), std::vector<std::string>{"kept.pdf"});

    download("https://h/deleted.pdf");
    std::optional<bool> removed;
    DownloadFileManager::make()->deleteFile(downloadsFolder() / "deleted.pdf", 1, [&](bool ok) { removed = ok; });
    f.platform.runUntilIdle();
    ASSERT_TRUE(f.platform.presenter->tapAlertAction("Delete"));
    f.platform.runUntilIdle();
    EXPECT_EQ(removed, true);
    blob("deleted.pdf");
    store = launch();
    DownloadFileManager::reenterUnlistedFiles();
    EXPECT_EQ(listed(), std::vector<std::string>{"kept.pdf"}) << "page data under a deleted download's name";
    platform::services().userDefaults = f.platform.defaults;
}

TEST_F(UnlistedFilesTest, NoDownloadsFolderLeavesTheListAlone) {
    storeList({"gone.png"});
    DownloadFileManager::reenterUnlistedFiles();
    EXPECT_EQ(savedNames(), std::vector<std::string>{"gone.png"});
    EXPECT_FALSE(fs::exists(downloadsFolder()));
}

// A file named like a working name of the downloads folder (its incomplete-file
// folder, its list of unrecorded downloads, the folder itself in the documents
// folder) gets another name, and every later download and blob still lands.
TEST_F(UnlistedFilesTest, NamesOfTheFoldersOwnWorkingFilesAreSavedUnderAnotherName) {
    struct Case {
        const char* what;
        bool downloadsOn;
        std::function<void()> save;
        bool inDownloads;  // else in the documents folder
        const char* saved;
    };
    const auto share = [this](const std::string& suggested) {
        DocumentManager().downloadFile("https://h/x", std::nullopt, "https://h");
        f.platform.runUntilIdle();
        f.platform.urlLoader->finish(scratch(), std::string("x"), 200, suggested);
        f.platform.runUntilIdle();
    };
    const std::vector<Case> cases = {
        {"a download named .incomplete", true, [this] { download("https://h/.incomplete"); }, true, "_.incomplete"},
        {"a download named %2Eunrecorded", true, [this] { download("https://h/%2Eunrecorded"); }, true, "_.unrecorded"},
        {"page data named .incomplete", true, [this] { blob(".incomplete"); }, true, "_.incomplete"},
        {"page data named Downloads, downloads off", false, [this] { blob("Downloads"); }, false, "_Downloads"},
        {"a shared file named Downloads", false, [&] { share("Downloads"); }, false, "_Downloads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(documents());
        fs::create_directories(documents());
        storeList({});
        f.platform.console->clear();
        switchDownloads(c.downloadsOn);
        c.save();
        const fs::path folder = c.inDownloads ? downloadsFolder() : documents();
        EXPECT_TRUE(fs::is_regular_file(folder / c.saved)) << ::testing::PrintToString(filesIn(folder));
        switchDownloads(true);
        download("https://h/after.pdf");
        blob("after.bin");
        EXPECT_TRUE(fs::is_regular_file(downloadsFolder() / "after.pdf"));
        EXPECT_TRUE(fs::is_regular_file(downloadsFolder() / "after.bin"))
            << ::testing::PrintToString(f.platform.console->lines());
    }
}

}  // namespace
}  // namespace twk::app::testing
