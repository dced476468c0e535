#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "BlobUrlFileDownloadUtil.h"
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

TEST_F(UnlistedFilesTest, NoDownloadsFolderLeavesTheListAlone) {
    storeList({"gone.png"});
    DownloadFileManager::reenterUnlistedFiles();
    EXPECT_EQ(savedNames(), std::vector<std::string>{"gone.png"});
    EXPECT_FALSE(fs::exists(downloadsFolder()));
}

}  // namespace
}  // namespace twk::app::testing
