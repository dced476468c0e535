/*
 * These tests plant a download list in the defaults and matching files on disk, then check what
 * the listing returns and what the screen does with it on a headless host. The stored list runs
 * oldest first and the screen newest first, so much of the checking is that a tapped row reaches
 * its own file and its own stored entry. Taps on delete go through an alert, and results are read
 * back from the folder, the stored list and the recording platform. Work is put off to later
 * turns, so a test advances the host before it looks at the outcome.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "CommonUIComponents/CustomTextView.h"
#include "TarnwickScreens/FileDownloadManagerScreen/Components/DownloadFileView.h"
#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"
#include "app/Downloads/DownloadsFixture.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::app::testing {
namespace {

// The screen's dismiss callback captures this fixture, so a host from show() must not outlive the
// test body.
class DownloadsScreenTest : public DownloadsTest {
protected:
    // Files on disk for these names, and the list naming them.
    void files(const std::vector<std::string>& onDisk, const std::vector<std::string>& listed) {
        fs::create_directories(downloadsFolder());
        for (const auto& n : onDisk) write(downloadsFolder() / n, n);
        // The list is replaced, but files written by an earlier call stay on disk; a second call
        // in one test therefore starts with leftovers in the folder.
        storeList(listed);
    }
    std::vector<std::string> names(const std::vector<DownloadFilesData>& rows) {
        std::vector<std::string> out;
        // The placeholder lets a row without a name show up in a comparison instead of throwing.
        for (const auto& r : rows) out.push_back(r.fileName.value_or("<none>"));
        return out;
    }
    std::unique_ptr<ui::HeadlessHost> show(NotificationScreenConfig config = {"#123456", "#FFFFFF", "Files"}) {
        auto host = std::make_unique<ui::HeadlessHost>(
            f.platform, FileDownloadScreen({.config = config, .onDismiss = [this] { ++dismissed; }}));
        host->advance(0);
        return host;
    }
    int dismissed = 0;
};

TEST_F(DownloadsScreenTest, ListingPrunesMissingFilesAndShowsNewestFirst) {
    files({"a.pdf", "c.mov"}, {"a.pdf", "b.txt", "c.mov"});
    const auto rows = fetchData();
    ASSERT_TRUE(rows);
    // b.txt has no file and is dropped; the two left come back in reverse of their stored order.
    EXPECT_EQ(names(*rows), (std::vector<std::string>{"c.mov", "a.pdf"}));
    EXPECT_EQ((*rows)[0].type, "video");
    EXPECT_EQ((*rows)[0].fileURL, downloadsFolder() / "c.mov");
    EXPECT_EQ((*rows)[1].time, 1000.0);
    // The pruning is written back to the defaults, still oldest first; only the returned rows are
    // reversed.
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"a.pdf", "c.mov"}));

    // Two missing entries in a row both go.
    files({"d.txt"}, {"x.txt", "y.txt", "d.txt"});
    // Neighbours matter here: a loop that erased x.txt and then stepped on would skip y.txt.
    EXPECT_EQ(names(*fetchData()), std::vector<std::string>{"d.txt"});
    EXPECT_EQ(savedNames(), std::vector<std::string>{"d.txt"});
}

TEST_F(DownloadsScreenTest, OddEntries) {
    fs::create_directories(downloadsFolder());
    write(downloadsFolder() / "z.zip", "z");
    // The three entries cover a time that is no date object, a missing name and a name that is a
    // number. Rows are reversed, so the first entry is checked as row 2.
    f.platform.defaults->set("saveDownloadFilesData",
                             nlohmann::json::array({{{"fileName", "z.zip"}, {"time", "yesterday"}, {"size", 3}},
                                                    {{"time", {{"$date", 5.0}}}},
                                                    {{"fileName", 7}}}));
    const auto rows = fetchData();
    ASSERT_TRUE(rows);
    // Entries without a text name test the folder itself, which exists, so they stay.
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[2].fileName, "z.zip");
    EXPECT_FALSE((*rows)[2].time);
    EXPECT_EQ((*rows)[1].type, "document");
    EXPECT_FALSE((*rows)[1].fileURL);
    // One line for the whole list: "size" is the only key that is neither a name nor a time.
    EXPECT_EQ(f.platform.console->lines(), std::vector<std::string>{"Unknown key"});
}

TEST_F(DownloadsScreenTest, NoListShowsTheEmptyStateAndWritesNothing) {
    EXPECT_FALSE(fetchData());
    auto host = show();
    EXPECT_NO_THROW(host->find(ui::byId(kNoDownloadsId)));
    EXPECT_NO_THROW(host->find(ui::byText("No Download File")));
    // Neither listing nor showing may create the key, so a list never stored stays distinct from
    // one that was emptied.
    EXPECT_FALSE(f.platform.defaults->object("saveDownloadFilesData"));
}

TEST_F(DownloadsScreenTest, TitleAndStatusBarColourAfterAppearing) {
    // Only this exact spelling is swapped; another case or an empty title passes through
    // unchanged.
    EXPECT_EQ(downloadScreenTitle("Notifications"), "Downloads");
    EXPECT_EQ(downloadScreenTitle("notifications"), "notifications");
    EXPECT_EQ(downloadScreenTitle(""), "");
    auto host = show({"#123456", "#FFFFFF", "My files"});
    EXPECT_NO_THROW(host->find(ui::byText("My files"))) << host->dump();
    host->tap(ui::byId(kHeaderBackButtonId));
    EXPECT_EQ(dismissed, 1);
}

TEST_F(DownloadsScreenTest, RowsOpenShareAndDeleteTheirOwnFile) {
    files({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}, {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
    auto host = show();
    ASSERT_EQ(host->findAll(ui::byId(kRowCardId)).size(), 5u) << host->dump();
    // The stored position is count - 1 - row: 5 - 1 - 0 = 4 for the top row, and 5 - 1 - 4 = 0 for
    // the bottom one.
    EXPECT_EQ(storedPosition(5, 0), 4u);
    EXPECT_EQ(storedPosition(5, 4), 0u);

    host->tap(ui::byText("e.txt"));
    host->advance(0);
    EXPECT_EQ(f.platform.documentPreview->presented, std::vector<fs::path>{downloadsFolder() / "e.txt"});

    // Rows read e, d, c, b, a, so the second share icon belongs to d.txt.
    host->tap(ui::byId(kRowShareId).nth(1));
    ASSERT_EQ(f.platform.presenter->presentations.size(), 1u);
    EXPECT_EQ(f.platform.presenter->presentations[0].shareSheet.items[0].value, (downloadsFolder() / "d.txt").string());
    EXPECT_EQ(f.platform.documentPreview->presented.size(), 1u) << "the icon's tap does not reach the card";

    // The first row on screen is the newest file, the last stored entry.
    host->tap(ui::byId(kRowDeleteId).nth(0));
    // The alert is presented on a later turn; without this step there would be no button to tap.
    // The advance after the tap lets the deletion and the new listing happen.
    host->advance(0);
    ASSERT_TRUE(f.platform.presenter->tapAlertAction("Delete"));
    host->advance(0);
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
    EXPECT_FALSE(fs::exists(downloadsFolder() / "e.txt"));
    EXPECT_EQ(host->findAll(ui::byId(kRowCardId)).size(), 4u);

    // Deleting the last row on screen takes the oldest.
    host->tap(ui::byId(kRowDeleteId).nth(3));
    host->advance(0);
    ASSERT_TRUE(f.platform.presenter->tapAlertAction("Delete"));
    host->advance(0);
    // The position must come from the current count: 4 - 1 - 3 = 0 is a.txt, while the earlier
    // count of 5 would give 1, the entry of b.txt.
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"b.txt", "c.txt", "d.txt"}));
}

// A long list builds only the rows around those shown; a row far down,
// once shown, deletes its own file.
TEST_F(DownloadsScreenTest, ALongListBuildsOnlyTheRowsAroundThoseShown) {
    std::vector<std::string> all;
    for (int i = 0; i < 500; ++i) all.push_back("f" + std::to_string(i) + ".txt");
    files(all, all);
    auto host = show();
    const auto cards = host->findAll(ui::byId(kRowCardId)).size();
    // The bounds are loose on purpose, so that a change of row height does not break the test
    // while building all 500 rows still does.
    EXPECT_GT(cards, 10u);
    EXPECT_LT(cards, 100u) << "a screen shows a few dozen rows at most";
    EXPECT_TRUE(host->exists(ui::byText("f499.txt")));
    EXPECT_FALSE(host->exists(ui::byText("f0.txt")));

    const auto& list = host->find(ui::where(
        "the rows", [](const ui::Node& n) { return n.kind() == ui::NodeKind::group && n.args<ui::GroupArgs>().rows; }));
    // Stands in for scrolling to the bottom: rows count from 0 to 499, and row 499 is f0.txt,
    // since 500 - 1 - 499 = 0.
    host->runtime().showRows(list.identity(), 490, 500);
    host->advance(0);
    ASSERT_TRUE(host->exists(ui::byText("f0.txt"))) << "the last row is the oldest file";
    // Only some rows are built, so the last icon's index comes from those found, not from the
    // length of the list.
    const auto deletes = host->findAll(ui::byId(kRowDeleteId));
    host->tap(ui::byId(kRowDeleteId).nth(deletes.size() - 1));
    host->advance(0);
    ASSERT_TRUE(f.platform.presenter->tapAlertAction("Delete"));
    host->advance(0);
    EXPECT_FALSE(fs::exists(downloadsFolder() / "f0.txt"));
    EXPECT_EQ(savedNames().front(), "f1.txt");
}

TEST_F(DownloadsScreenTest, DeletingTheLastFileLeavesAnEmptyListAndTheEmptyState) {
    files({"only.pdf"}, {"only.pdf"});
    auto host = show();
    host->tap(ui::byId(kRowDeleteId));
    host->advance(0);
    ASSERT_TRUE(f.platform.presenter->tapAlertAction("Delete"));
    host->advance(0);
    // An emptied list is stored as an empty array, not removed, and shows the same empty state as
    // no list at all.
    EXPECT_EQ(savedList(), nlohmann::json::array());
    EXPECT_NO_THROW(host->find(ui::byId(kNoDownloadsId))) << host->dump();
}

// A name saved by an older version, or put in the list by hand, shows as what
// it is: no direction override reorders it.
TEST_F(DownloadsScreenTest, RowNamesCannotReorderThemselves) {
    // The name goes straight to the row without passing safeFileName, and the view drops U+202E
    // where safeFileName would put "_".
    ui::HeadlessHost host(f.platform, DownloadFileView({.fileData = DownloadFilesData({},
                                                                                      "report\xE2\x80\xAE"
                                                                                      "fdp.exe",
                                                                                      0.0, "document")}));
    std::vector<std::string> texts;
    // The search yields nodes of this view type only, which the static_cast below relies on.
    for (const auto* node : host.findAll(ui::byView<CustomTextView>()))
        texts.push_back(static_cast<const CustomTextView&>(*node->args<ui::ViewArgs>().view).args.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "reportfdp.exe"), texts.end()) << host.dump();
}

TEST_F(DownloadsScreenTest, RowParts) {
    struct Case {
        // None stands for a row without data, which still shows the default icon and must still
        // take taps.
        std::optional<DownloadFilesData> data;
        bool typeIcon, name, date;
    };
    const std::vector<Case> cases = {
        {DownloadFilesData({}, "a.pdf", 0.0, "pdf"), true, true, true},
        {DownloadFilesData({}, "a.pdf", std::nullopt, std::nullopt), true, true, false},  // "document"
        {DownloadFilesData({}, "a.xyz", 0.0, "spreadsheet"), false, true, true},          // no such image
        {DownloadFilesData({}, "", 0.0, "pdf"), true, false, true},
        {std::nullopt, true, false, false},
    };
    for (const auto& c : cases) {
        std::vector<std::optional<fs::path>> taps;
        int deletes = 0;
        ui::HeadlessHost host(
            f.platform, DownloadFileView({.fileData = c.data,
                                          .onSingleTap = [&](const std::optional<fs::path>& u) { taps.push_back(u); },
                                          .deleteBtnTap = [&] { ++deletes; }}));
        EXPECT_EQ(host.findAll(ui::byId(kRowTypeIconId)).size(), c.typeIcon ? 1u : 0u) << host.dump();
        EXPECT_EQ(host.findAll(ui::byId(kRowNameId)).size(), c.name ? 1u : 0u) << host.dump();
        EXPECT_EQ(host.findAll(ui::byId(kRowDateId)).size(), c.date ? 1u : 0u) << host.dump();
        if (c.typeIcon) {
            // Missing data and a missing type both fall back to the "document" image.
            const std::string expected = c.data && c.data->type ? *c.data->type : "document";
            EXPECT_EQ(host.find(ui::byId(kRowTypeIconId)).args<ui::ImageArgs>().name, expected);
            for (const char* id : {kRowTypeIconId, kRowDeleteId, kRowShareId})
                EXPECT_EQ(host.find(ui::byId(id)).args<ui::ImageArgs>().contentMode, ui::ContentMode::fit) << id;
        }
        // Delete is tapped before the card, so an empty taps list proves that the icon's tap did
        // not also open the file.
        host.tap(ui::byId(kRowDeleteId));
        EXPECT_EQ(deletes, 1);
        EXPECT_TRUE(taps.empty());
        host.tap(ui::byId(kRowCardId));
        ASSERT_EQ(taps.size(), 1u);
        // The card reports its tap even when there is no URL to open; the callback then gets an
        // empty optional.
        EXPECT_EQ(taps[0], c.data ? c.data->fileURL : std::nullopt);
    }
}

TEST(DownloadDates, PatternInLocaleAndZone) {
    // 2026-03-05 00:07 UTC
    const double t = 1772669220;
    EXPECT_EQ(formatDownloadDate(t, "en_US", "UTC"), "05 Mar, 2026 00:07");
    // The zone can change the day as well as the hour: five hours behind UTC, 00:07 on the 5th is
    // 19:07 on the 4th.
    EXPECT_EQ(formatDownloadDate(t, "en_US", "America/New_York"), "04 Mar, 2026 19:07");
    EXPECT_EQ(formatDownloadDate(t, "de_DE", "Europe/Berlin"), "05 M\u00e4rz, 2026 01:07");
    // A missing time gives empty text, in line with the row that shows no date.
    EXPECT_EQ(getDate(std::nullopt), "");
}

}  // namespace
}  // namespace twk::app::testing
