#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"
#include "Utils/DownloadFileManager.h"
#include "app/Downloads/DownloadsFixture.h"

namespace twk::app::testing {
namespace {

using UnlistedFilesTest = DownloadsTest;

void setModified(const fs::path& file, long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// The list is saved a moment after a download lands; a process killed in
// between leaves the file without its entry. At the next launch the file is
// entered again, so the downloads screen shows every file that is there.
TEST_F(UnlistedFilesTest, FilesTheListLacksAreEnteredAgainOldestFirst) {
    fs::create_directories(downloadsFolder() / "a folder");
    for (const char* name : {"listed.pdf", "late.zip", "early.txt"}) write(downloadsFolder() / name, name);
    setModified(downloadsFolder() / "early.txt", 2000);
    setModified(downloadsFolder() / "late.zip", 3000);
    storeList({"listed.pdf", "gone.png"});

    DownloadFileManager::reenterUnlistedFiles();
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"listed.pdf", "gone.png", "early.txt", "late.zip"}));
    EXPECT_EQ(savedList()[2]["time"], (nlohmann::json{{"$date", 2000.0}}));
    EXPECT_EQ(savedList()[0]["time"], (nlohmann::json{{"$date", 1000.0}})) << "listed entries stay as they were";
    DownloadFileManager::reenterUnlistedFiles();
    EXPECT_EQ(savedNames().size(), 4u) << "a second launch adds nothing";

    // The screen lists every file, newest first; the entry without a file goes.
    const auto rows = fetchData();
    ASSERT_TRUE(rows.has_value());
    std::vector<std::string> shown;
    for (const auto& row : *rows) shown.push_back(row.fileName.value_or(""));
    EXPECT_EQ(shown, (std::vector<std::string>{"late.zip", "early.txt", "listed.pdf"}));
}

TEST_F(UnlistedFilesTest, NoDownloadsFolderLeavesTheListAlone) {
    storeList({"gone.png"});
    DownloadFileManager::reenterUnlistedFiles();
    EXPECT_EQ(savedNames(), std::vector<std::string>{"gone.png"});
    EXPECT_FALSE(fs::exists(downloadsFolder()));
}

}  // namespace
}  // namespace twk::app::testing
