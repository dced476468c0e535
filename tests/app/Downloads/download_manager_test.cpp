#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "Utils/DownloadFileManager.h"
#include "app/Downloads/DownloadsFixture.h"

namespace twk::app::testing {
namespace {

class DownloadManagerTest : public DownloadsTest {
protected:
    // Starts a download of `url` and answers it with `body` and `status`.
    void download(const std::string& url, std::optional<std::string> body = "data", int status = 200,
                  bool toast = true) {
        DownloadFileManager::make()->startDownload(url, toast);
        ASSERT_TRUE(f.platform.urlLoader->finish(scratch(), std::move(body), status));
        f.platform.runUntilIdle();
    }
};

TEST_F(DownloadManagerTest, SavesUnderFreeNamesRecordsThemOldestFirstAndConfirms) {
    f.platform.clock->setNow(1800000000);
    download("https://example.com/files/report.pdf?v=1#top", "one");
    download("https://example.com/files/report.pdf?v=2", "two");
    download("https://example.com/files/report.pdf", "three");

    EXPECT_EQ(filesIn(downloadsFolder()), (std::vector<std::string>{"report.pdf", "report_1.pdf", "report_2.pdf"}));
    EXPECT_EQ(read(downloadsFolder() / "report_1.pdf"), "two");
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"report.pdf", "report_1.pdf", "report_2.pdf"}));
    const auto first = savedList()[0];
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(first["time"], (nlohmann::json{{"$date", 1800000000.0}}));
    EXPECT_EQ(f.toast->messages, std::vector<std::string>(3, "File Downloaded in App Directory"));
    // The loader was asked for the URL as given, with no cookies.
    EXPECT_EQ(f.platform.urlLoader->requests[0].url, "https://example.com/files/report.pdf?v=1#top");
    EXPECT_TRUE(f.platform.urlLoader->requests[0].cookies.empty());
}

TEST_F(DownloadManagerTest, UniqueNameRule) {
    struct Case {
        std::vector<std::string> taken;  // names already in the folder ("/" at the end: a folder)
        std::string url;
        std::string saved;
    };
    const std::vector<Case> cases = {
        {{}, "https://h/get/README", "README"},
        {{"README"}, "https://h/get/README", "README_1"},
        {{"archive.tar.gz"}, "https://h/archive.tar.gz", "archive.tar_1.gz"},
        {{"report.pdf/"}, "https://h/report.pdf", "report_1.pdf"},
        {{"a.txt", "a_1.txt"}, "https://h/a.txt", "a_2.txt"},
        {{}, "https://h/my%20file.txt", "my file.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::error_code ec;
        fs::create_directories(downloadsFolder());
        for (const auto& e : fs::directory_iterator(downloadsFolder())) fs::remove(e.path(), ec);
        f.platform.defaults->remove("saveDownloadFilesData");
        for (const auto& t : c.taken) {
            if (t.ends_with("/")) fs::create_directory(downloadsFolder() / t.substr(0, t.size() - 1));
            else write(downloadsFolder() / t, "old");
        }
        download(c.url, "new");
        EXPECT_EQ(read(downloadsFolder() / c.saved), "new");
        EXPECT_EQ(savedNames(), std::vector<std::string>{c.saved});
        for (const auto& t : c.taken) {
            if (!t.ends_with("/")) {
                EXPECT_EQ(read(downloadsFolder() / t), "old");
            }
        }
    }
}

TEST_F(DownloadManagerTest, NamesFromTheUrlNeverLeaveTheDownloadsFolder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://h/x/..%2F..%2Fescape.txt", "_.._.._escape.txt"},
        {"https://h/x/%2E%2E", "download"},
        {"https://h/x/%2e", "download"},
        {"https://h/", "download"},
        {"https://h", "download"},
        {"https://h/folder/", "folder"},
        {"https://h/a%2Fb.txt", "a_b.txt"},
        {"https://h/nul%00.txt", "nul_.txt"},
    };
    for (const auto& [url, saved] : cases) {
        SCOPED_TRACE(url);
        download(url, "x");
        EXPECT_TRUE(fs::is_regular_file(downloadsFolder() / saved))
            << ::testing::PrintToString(filesIn(downloadsFolder()));
        EXPECT_EQ(savedNames().back(), saved);
        fs::remove(downloadsFolder() / saved);
    }
    EXPECT_EQ(filesIn(documents()), std::vector<std::string>{"Downloads"});
}

TEST_F(DownloadManagerTest, FailedDownloadsSaveNothing) {
    download("https://h/missing.pdf", "<html>not found</html>", 404);
    download("https://h/moved.pdf", "", 304);
    download("https://h/gone.pdf", std::nullopt);  // the transfer failed
    DownloadFileManager::make()->startDownload("not a url at all", true);
    EXPECT_TRUE(f.platform.urlLoader->pending.empty());
    EXPECT_TRUE(filesIn(downloadsFolder()).empty());
    EXPECT_EQ(savedList(), nlohmann::json());
    EXPECT_TRUE(f.toast->messages.empty());
    EXPECT_TRUE(f.platform.console->contains("Download failed with HTTP status 404: https://h/missing.pdf"));
    EXPECT_TRUE(f.platform.console->contains("Download failed: The network connection was lost.: https://h/gone.pdf"))
        << "a failed transfer says why";
}

TEST_F(DownloadManagerTest, WithoutToastTheFileIsStillSavedAndRecorded) {
    download("https://h/quiet.txt", "q", 200, false);
    EXPECT_EQ(savedNames(), std::vector<std::string>{"quiet.txt"});
    EXPECT_TRUE(f.toast->messages.empty());
}

TEST_F(DownloadManagerTest, AFileInPlaceOfTheDownloadsFolderStopsTheDownload) {
    write(documents() / "Downloads", "not a folder");
    download("https://h/a.txt");
    EXPECT_EQ(read(documents() / "Downloads"), "not a folder");
    EXPECT_EQ(savedList(), nlohmann::json());
    EXPECT_FALSE(DownloadFileManager::make()->fileExistsInDownloadDirectory("a.txt"));
    EXPECT_TRUE(f.platform.console->lines().size() >= 1);
    EXPECT_TRUE(f.platform.console->lines()[0].starts_with("Error creating Downloads directory: "));
}

TEST_F(DownloadManagerTest, AStoredValueThatIsNoListIsReplacedByTheNextDownload) {
    for (const auto& bad : {nlohmann::json("text"), nlohmann::json::array({"text"}),
                            nlohmann::json::array({nlohmann::json{{"$date", 5.0}}})}) {
        f.platform.defaults->set("saveDownloadFilesData", bad);
        EXPECT_FALSE(DownloadFileManager::retrieveSavedFiles());
        download("https://h/new.txt");
        EXPECT_EQ(savedNames().size(), 1u);
        fs::remove(downloadsFolder() / savedNames()[0]);
    }
}

// A page's downloads wait in that page's queue of the loader, the app's own
// in a queue of their own.
TEST_F(DownloadManagerTest, ADownloadWaitsInTheQueueOfThePageThatAskedForIt) {
    DownloadFileManager::make()->startDownload("https://cdn.test/a.zip", true, "https://shop.test/basket?x=1");
    DownloadFileManager::make()->startDownload("https://cdn.test/b.zip", true, "null");
    DownloadFileManager::make()->startDownload("https://cdn.test/c.zip", true);
    std::vector<std::string> queues;
    for (const auto& request : f.platform.urlLoader->requests) queues.push_back(request.queue);
    EXPECT_EQ(queues, (std::vector<std::string>{"https://shop.test", "null", ""}));
}

TEST_F(DownloadManagerTest, TwoDownloadsFinishingTogetherBothLand) {
    auto a = DownloadFileManager::make();
    auto b = DownloadFileManager::make();
    a->startDownload("https://h/same.txt", true);
    b->startDownload("https://h/same.txt", true);
    f.platform.urlLoader->finish(scratch(), std::string("A"));
    f.platform.urlLoader->finish(scratch(), std::string("B"));
    f.platform.runUntilIdle();
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"same.txt", "same_1.txt"}));
    EXPECT_EQ(read(downloadsFolder() / "same_1.txt"), "B");
}

TEST_F(DownloadManagerTest, ExistenceTestOfTheEmptyNameMakesAndFindsTheFolder) {
    ASSERT_FALSE(fs::exists(downloadsFolder()));
    EXPECT_TRUE(DownloadFileManager::make()->fileExistsInDownloadDirectory(""));
    EXPECT_TRUE(fs::is_directory(downloadsFolder()));
    // A name that is not one plain file name has no path and no file.
    EXPECT_FALSE(DownloadFileManager::make()->getFilePath("../settings.json"));
    EXPECT_FALSE(DownloadFileManager::make()->getFilePath(""));
    EXPECT_FALSE(DownloadFileManager::make()->fileExistsInDownloadDirectory(".."));
}

// A name from a server or a page shows as what it is: characters that steer
// or hide text, and bytes that are no UTF-8, become "_" each, like "/".
TEST(SafeFileName, ControlsDirectionMarksAndInvalidBytesBecomeUnderscores) {
    using namespace std::string_literals;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report.pdf", "report.pdf"},
        {"r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x84.txt",
         "r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x84.txt"},  // accents, CJK, emoji kept
        {"a/b\0c"s, "a_b_c"},
        {"line\nbreak\r\ttab\x1B[31m.txt", "line_break__tab_[31m.txt"},
        {"\x01\x1F\x7F", "___"},
        {"c1\xC2\x80\xC2\x85\xC2\x9F.txt", "c1___.txt"},  // U+0080, U+0085, U+009F
        {"nbsp\xC2\xA0ok", "nbsp\xC2\xA0ok"},             // U+00A0 is no control
        {"report\xE2\x80\xAE"
         "fdp.exe",
         "report_fdp.exe"},                                            // U+202E
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "____"},  // U+202A..U+202D
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "____"},  // U+2066..U+2069
        {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "___"},                   // U+200E, U+200F, U+061C
        {"bad\xFF\xFE.txt", "bad__.txt"},
        {"cut\xE2\x80", "cut__"},      // a sequence cut short
        {"\xC0\xAF", "__"},            // overlong "/"
        {"\xED\xA0\x80", "___"},       // a surrogate
        {"\xF4\x90\x80\x80", "____"},  // above U+10FFFF
        {"\x80x", "_x"},               // a lone continuation byte
        {"..", "download"},
        {"", "download"},
        {"\n", "_"},
        // Format characters and separators that hide or split a name.
        {"in\xC2\xADvoice.pdf", "in_voice.pdf"},                           // U+00AD soft hyphen
        {"\xEF\xBB\xBFreport.pdf", "_report.pdf"},                         // U+FEFF
        {"zero\xE2\x80\x8Bwidth.pdf", "zero_width.pdf"},                   // U+200B
        {"two\xE2\x80\xA8lines\xE2\x80\xA9.txt", "two_lines_.txt"},        // U+2028, U+2029
        {"\xE2\x81\xA0\xF3\xA0\x80\x81", "__"},                            // U+2060, U+E0001 tag
        {"\xD9\x85\xD9\x84\xD9\x81.pdf", "\xD9\x85\xD9\x84\xD9\x81.pdf"},  // Arabic letters kept
        // Every other code point shown as nothing (Default_Ignorable_Code_Point).
        {"a\xE2\x80\x8C"
         "b\xE2\x80\x8D"
         "c",
         "a_b_c"},                                                 // U+200C, U+200D joiners
        {"\xE2\x81\xA5x\xEF\xBF\xB0", "_x_"},                      // U+2065, U+FFF0 unassigned
        {"re\xCD\x8Fport.pdf", "re_port.pdf"},                     // U+034F grapheme joiner
        {"pay\xEF\xB8\x8F\xF3\xA0\x84\x80.pdf", "pay__.pdf"},      // U+FE0F, U+E0100 selectors
        {"\xE1\x85\x9F\xE3\x85\xA4\xEF\xBE\xA0.exe", "___.exe"},   // U+115F, U+3164, U+FFA0 fillers
        {"\xE1\x9E\xB4\xE1\xA0\x8B\xF0\x9D\x85\xB3", "___"},       // U+17B4, U+180B, U+1D173
        {"\xF3\xA0\x87\xBF\xF3\xA0\xBF\xBF", "__"},                // U+E01FF, U+E0FFF
        {"\xE1\x85\xA1\xE3\x85\x8F", "\xE1\x85\xA1\xE3\x85\x8F"},  // Hangul vowels shown
        // A leading dot is made visible.
        {".bashrc", "_.bashrc"},
        {".\xE2\x80\xAE", "_._"},
        {"a.b", "a.b"},
        // Characters drawn as a full stop would show another extension.
        {"invoice.pdf\xE2\x80\xA4sh", "invoice.pdf_sh"},  // U+2024 one dot leader
        {"invoice.pdf\xEF\xB9\x92sh", "invoice.pdf_sh"},  // U+FE52 small full stop
        {"invoice.pdf\xEF\xBC\x8Esh", "invoice.pdf_sh"},  // U+FF0E fullwidth full stop
        {"a\xDC\x81"
         "b\xDC\x82"
         "c\xEA\x98\x8E"
         "d",
         "a_b_c_d"},  // U+0701, U+0702, U+A60E
        {"a\xEA\x93\xB8"
         "b\xF0\x90\xA9\x90"
         "c\xF0\x9D\x85\xAD",
         "a_b_c_"},                                                                        // U+A4F8, U+10A50, U+1D16D
        {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4.pdf", "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4.pdf"},  // Arabic-Indic digits kept
        {"\xE3\x80\x82\xC2\xB7", "\xE3\x80\x82\xC2\xB7"},  // U+3002, U+00B7 are no full stops
        // White space and full stops at the end are taken off; a name that
        // looked blank, or held nothing but full stops, takes the fallback.
        {"report.pdf ", "report.pdf"},
        {"report.pdf. . ", "report.pdf"},
        {"report.pdf\xE3\x80\x80\xE2\xA0\x80", "report.pdf"},  // U+3000, U+2800
        {"report.pdf\xC2\xA0", "report.pdf"},                  // U+00A0
        {" ", "download"},
        {"\xE2\xA0\x80", "download"},               // U+2800 braille blank
        {"\xE3\x80\x80", "download"},               // U+3000 ideographic space
        {"\xE2\x80\x83 \xE2\x80\xAF", "download"},  // U+2003, U+202F
        {"...", "download"},
        {". .", "download"},
        {" leading and inner  spaces.txt", " leading and inner  spaces.txt"},
        {"a\xE2\xA0\x80"
         "b",
         "a\xE2\xA0\x80"
         "b"},              // a blank inside stays
        {"tab\t", "tab_"},  // a control is shown, not taken off
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(safeFileName(name), safe) << ::testing::PrintToString(name);
}

// A name longer than the file system takes would fail the download: it is
// cut at a character, its extension kept; a name made unique stays within too.
TEST(SafeFileName, LongNamesAreCutAtACharacterKeepingTheirExtension) {
    const std::string e = "\xC3\xA9";  // two bytes
    struct Case {
        std::string name;
        std::string safe;
    };
    const std::vector<Case> cases = {
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(300, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
        {"x" +
             [&] {
                 std::string s;
                 for (int i = 0; i < 200; ++i) s += e;
                 return s;
             }() +
             ".tar.gz",
         "x" +
             [&] {
                 std::string s;
                 for (int i = 0; i < 125; ++i) s += e;
                 return s;
             }() +
             ".gz"},  // 1 + 250 + 3 bytes: the next character would not fit whole
        {std::string(300, 'a'), std::string(255, 'a')},
        // An "extension" too long to be one is cut with the rest.
        {std::string(200, 'a') + "." + std::string(100, 'b'), std::string(200, 'a') + "." + std::string(54, 'b')},
        {std::string(300, 'a') + ".pdf  ", std::string(251, 'a') + ".pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 8) + "... of " + std::to_string(c.name.size()) + " bytes");
        const std::string safe = safeFileName(c.name);
        EXPECT_EQ(safe, c.safe);
        EXPECT_LE(safe.size(), 255u);
    }
    // Numbered to be unique, a name of the limit stays within it, on a real folder.
    const auto folder = fs::temp_directory_path() / ("twk-long-names-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string name = safeFileName(std::string(400, 'n') + ".pdf");
    for (int i = 0; i < 3; ++i) {
        const auto path = uniqueFilePath(folder, name);
        EXPECT_LE(path.filename().string().size(), 255u);
        EXPECT_TRUE(path.filename().string().ends_with(i ? "_" + std::to_string(i) + ".pdf" : ".pdf"));
        std::ofstream(path) << "x";
        ASSERT_TRUE(fs::exists(path)) << path;
    }
    fs::remove_all(folder);
}

TEST(DownloadFileTypes, ByLastExtensionExactly) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"a.pdf", "pdf"},          {"clip.mov", "video"},  {"song.flac", "audio"},   {"pack.7z", "zip"},
        {"pic.webp", "image"},     {"x.jpeg", "image"},    {"backup.tar.gz", "zip"}, {"scan.PDF", "document"},
        {"photo.Jpg", "document"}, {"README", "document"}, {"notes.", "document"},   {"a.mkv", "video"},
        {"a.wav", "audio"},        {"a.rar", "zip"},       {"a.docx", "document"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(DownloadFileManager::getFileType(name), type) << name;
}

TEST(DownloadScreenConfig, ConfigurationThenLinkParameters) {
    AppServicesScope scope;
    using Params = std::map<std::string, std::string>;
    EXPECT_EQ(DownloadFileManager::getDownloadScreenConfigFromParams({}),
              (NotificationScreenConfig{"#FFFFFF", "#111111", "Downloads"}));
    core::TarnwickConfig::sharedConfig = core::TarnwickConfigData{};
    core::DownloadFileManager record;
    record.title = "Files";
    record.titleBarBgColor = "#000000";
    core::TarnwickConfig::sharedConfig->downloadFileManager = record;
    EXPECT_EQ(DownloadFileManager::getDownloadScreenConfigFromParams({}),
              (NotificationScreenConfig{"#000000", "#111111", "Files"}));
    EXPECT_EQ(DownloadFileManager::getDownloadScreenConfigFromParams(
                  Params{{"title", ""}, {"titleBarContentColor", "#ABCDEF"}, {"Title", "ignored"}}),
              (NotificationScreenConfig{"#000000", "#ABCDEF", ""}));
}

// --- deletion -------------------------------------------------------------------

class DeleteFileTest : public DownloadManagerTest {
protected:
    void SetUp() override {
        fs::create_directories(downloadsFolder());
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) write(downloadsFolder() / n, n);
        storeList({"a.txt", "b.txt", "c.txt"});
    }
    // Asks to delete `name` at `position` and taps `button`; the answer given.
    std::optional<bool> deleteAndTap(const std::string& name, std::size_t position, const std::string& button) {
        std::optional<bool> answer;
        const auto before = f.platform.presenter->presentations.size();
        DownloadFileManager::make()->deleteFile(downloadsFolder() / name, position, [&](bool ok) { answer = ok; });
        EXPECT_EQ(f.platform.presenter->presentations.size(), before) << "the alert shows on a later turn";
        f.platform.runUntilIdle();
        const auto& shown = f.platform.presenter->presentations.back();
        EXPECT_EQ(shown.alert.title, "Delete File?");
        EXPECT_EQ(shown.alert.message, "Are you sure you want to Delete this File?");
        EXPECT_FALSE(shown.animated);
        EXPECT_TRUE(f.platform.presenter->tapAlertAction(button));
        f.platform.runUntilIdle();
        return answer;
    }
};

TEST_F(DeleteFileTest, CancelChangesNothing) {
    EXPECT_EQ(deleteAndTap("a.txt", 0, "Cancel"), false);
    EXPECT_EQ(filesIn(downloadsFolder()).size(), 3u);
    EXPECT_EQ(savedNames().size(), 3u);
    const auto& actions = f.platform.presenter->presentations.back().alert.actions;
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].title, "Cancel");
    EXPECT_EQ(actions[1].title, "Delete");
}

TEST_F(DeleteFileTest, DeleteRemovesTheFileAndItsEntry) {
    EXPECT_EQ(deleteAndTap("a.txt", 0, "Delete"), true);
    EXPECT_EQ(filesIn(downloadsFolder()), (std::vector<std::string>{"b.txt", "c.txt"}));
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"b.txt", "c.txt"}));
}

TEST_F(DeleteFileTest, AFileAlreadyGoneLeavesTheList) {
    fs::remove(downloadsFolder() / "b.txt");
    EXPECT_EQ(deleteAndTap("b.txt", 1, "Delete"), false);
    EXPECT_EQ(savedNames().size(), 3u);
    EXPECT_TRUE(
        f.platform.console->contains("File does not exist at path: file://" + (downloadsFolder() / "b.txt").string()));
}

TEST_F(DeleteFileTest, AnEntryStaysWhileItsFileCannotBeRemoved) {
    // A non-empty folder under the entry's name: never removed, and the entry stays.
    fs::remove(downloadsFolder() / "b.txt");
    fs::create_directory(downloadsFolder() / "b.txt");
    write(downloadsFolder() / "b.txt" / "keep", "k");
    EXPECT_EQ(deleteAndTap("b.txt", 1, "Delete"), false);
    EXPECT_TRUE(fs::exists(downloadsFolder() / "b.txt" / "keep"));
    EXPECT_EQ(savedNames().size(), 3u);
    ASSERT_FALSE(f.platform.console->lines().empty());
    EXPECT_TRUE(f.platform.console->lines().back().starts_with("Error deleting file: "));
}

TEST_F(DeleteFileTest, APositionNamingAnotherFileOrOutOfRangeDropsNoOtherEntry) {
    EXPECT_EQ(deleteAndTap("c.txt", 0, "Delete"), true);
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    write(downloadsFolder() / "c.txt", "again");
    EXPECT_EQ(deleteAndTap("c.txt", 99, "Delete"), true);
    EXPECT_EQ(savedNames().size(), 3u);
}

}  // namespace
}  // namespace twk::app::testing
