/*
 * Loads the saved downloads, drops the ones whose files are gone, and shows the rest as a list
 * with open, share and delete. fetchData writes the surviving entries back in stored order but
 * returns the rows reversed, so storedPosition has to compute a row's place in the store before a
 * delete. The body keeps rows, title and status bar color in view state; appearing fills them, and
 * a successful delete runs the same reload. With no rows, the empty state takes the list's place.
 */
#include "TarnwickScreens/FileDownloadManagerScreen/FileDownloadScreen.h"

#include <algorithm>
#include <memory>

#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "TarnwickScreens/FileDownloadManagerScreen/Components/DownloadFileView.h"
#include "Utils/Colors.h"
#include "Utils/SafeAreaEdges.h"
#include "platform/Services.h"

namespace twk::app {

using nlohmann::json;

namespace {

using platform::log;

}  // namespace

std::optional<std::vector<DownloadFilesData>> fetchData() {
    const auto saved = DownloadFileManager::retrieveSavedFiles();
    // Returning here also skips the write at the end, so nothing is stored when there was no list.
    if (!saved) return std::nullopt;
    auto manager = DownloadFileManager::make();
    // The folder is looked for (and made) once for the whole list: per entry
    // that took five file-system calls where one will do.
    const auto directory = manager->createDownloadDirectory();
    std::vector<DownloadFilesData> rows;
    json kept = json::array();
    for (const json& entry : *saved) {
        DownloadFilesData record;
        // Stands for entries without a usable name; a fileName replaces it with the type
        // getFileType finds.
        record.type = "document";
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (it.key() == "fileName") {
                // A name of another JSON type is passed over, which leaves the record nameless but
                // still a candidate for a row.
                if (!it->is_string()) continue;
                const std::string name = it->get<std::string>();
                record.fileName = name;
                record.type = DownloadFileManager::getFileType(name);
                record.fileURL = manager->getFilePath(name);
            } else if (it.key() == "time") {
                // A time that cannot be decoded leaves the field as it was, and the entry is kept
                // all the same.
                if (const auto seconds = platform::decodeDate(*it)) record.time = *seconds;
            } else {
                log("Unknown key");
            }
        }
        // A plain name is looked for in the folder; an entry without one tests
        // the folder itself.
        const bool present =
            directory && (record.fileName.value_or("").empty() ? somethingAt(*directory)
                                                               : record.fileURL && somethingAt(*record.fileURL));
        if (present) {
            // rows and kept grow together, so an index means the same download in both until rows
            // is reversed. The entry is stored as it was read, unknown keys included.
            rows.push_back(std::move(record));
            kept.push_back(entry);
        }
    }
    // Written on each load that found a list, even when nothing was dropped. If no entry is left,
    // an empty array is stored.
    platform::services().userDefaults->set(kSaveDownloadFilesDataKey, std::move(kept));
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// The exact text "Notifications" is replaced; other titles, an empty one included, pass through
// unchanged.
std::string downloadScreenTitle(const std::string& configTitle) {
    return configTitle == "Notifications" ? "Downloads" : configTitle;
}

// Undoes the reversal in fetchData: of 5 rows, row 0 is stored at 4 and row 4 at 0. rowIndex must
// be below rowCount, since the unsigned subtraction would otherwise wrap to a huge value.
std::size_t storedPosition(std::size_t rowCount, std::size_t rowIndex) { return rowCount - 1 - rowIndex; }

FileDownloadScreen::FileDownloadScreen(Args a) : args(std::move(a)), ignoredEdges(getIgnoredEdges()) {}

ui::Node NoDownloadFileView::body(ui::Context&) const {
    return ui::VStack({.alignment = ui::HorizontalAlignment::center, .spacing = 10},
                      ui::NamedImage("download").resizable().frame({.width = 50, .height = 50}),
                      ui::Text("No Download File").font({.size = 17, .weight = platform::FontWeight::bold}),
                      ui::Text("We\u2019ll let you know when there will be something to update you.")
                          .font({.size = 17, .weight = platform::FontWeight::regular})
                          .foregroundColor(ui::withOpacity(ui::colors::gray, 0.5))
                          .multilineTextAlignment(ui::TextAlignment::center))
        .accessibilityId(kNoDownloadsId);
}

ui::Node FileDownloadScreen::body(ui::Context& cx) const {
    auto statusBarColor = cx.state("statusBarColor", args.statusBarColor);
    auto filesDataList = cx.state("filesDataList", std::vector<DownloadFilesData>{});
    auto headerTitle = cx.state("headerTitle", std::string("Downloads"));

    const auto& rows = filesDataList.get();
    auto reload = [filesDataList]() mutable {
        if (auto fresh = fetchData()) filesDataList.set(std::move(*fresh));
    };

    ui::Node content = ui::Empty();
    if (rows.empty()) {
        content = ui::VStack({.spacing = 0}, ui::Spacer(),
                             ui::Node(NoDownloadFileView()).frame({.alignment = ui::Alignment::center}).padding(),
                             ui::Spacer())
                      .id("empty");
    } else {
        std::vector<std::size_t> positions(rows.size());
        // The list is driven by indices, not records; each index is looked up in the state when
        // its id or row is needed.
        for (std::size_t i = 0; i < rows.size(); ++i) positions[i] = i;
        // Rows are made only as the list shows them, after this body has
        // returned: they read the list through its state.
        auto rowView = [filesDataList, reload](std::size_t index) {
            const auto& all = filesDataList.get();
            const DownloadFilesData& record = all[index];
            // Worked out from the list as it is when the row is built, and captured by value for
            // the delete. It matches the store because fetchData last wrote the entries in the
            // same order, unreversed.
            const std::size_t position = storedPosition(all.size(), index);
            return ui::Node(DownloadFileView({.fileData = record,
                                              .onSingleTap =
                                                  [](const std::optional<std::filesystem::path>& url) {
                                                      if (url) OpenFileManager::make()->openFile(*url);
                                                  },
                                              .deleteBtnTap =
                                                  [record, position, reload] {
                                                      // An entry without a name can still have a row,
                                                      // because fetchData tests the folder itself for it;
                                                      // delete and share then do nothing.
                                                      if (!record.fileName) return;
                                                      auto manager = DownloadFileManager::make();
                                                      const auto path = manager->getFilePath(*record.fileName);
                                                      if (!path) return;
                                                      // The path and the position have to belong to the
                                                      // same record: one names the file, the other the
                                                      // stored entry.
                                                      manager->deleteFile(*path, position,
                                                                          [reload](bool removed) mutable {
                                                                              // A false result skips the reload, so the rows on
                                                                              // show stay.
                                                                              if (removed) reload();
                                                                          });
                                                  },
                                              .shareBtnTap =
                                                  [record] {
                                                      if (!record.fileName) return;
                                                      auto manager = DownloadFileManager::make();
                                                      if (const auto path = manager->getFilePath(*record.fileName))
                                                          manager->shareDownloadFile(*path);
                                                  }}));
        };
        // The scroll view takes the whole height below the title bar.
        content =
            ui::VStack(
                {.spacing = 0},
                ui::ScrollView(
                    {.axis = ui::Axis::vertical, .showsIndicators = true},
                    ui::LazyVStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
                                   ui::LazyForEach(
                                       std::move(positions),
                                       [filesDataList](std::size_t i) { return filesDataList.get()[i].id; }, rowView)))
                    .padding(ui::Edge::top, 10)
                    .frame({.maxHeight = ui::infinity})
                    .accessibilityId(kDownloadsListId))
                .id("list");
    }

    // Copied because the appear handler runs later than this body and should not reach back into
    // args.
    const auto config = args.config;
    auto screen = ui::GeometryReader([args = args, bgColor = bgColor, statusBarColor, headerTitle,
                                      content = std::move(content)](const ui::Geometry& geometry) {
        // Later children lie on top: the background fills the screen to its edges, then come the
        // header and content, then the status bar and notch bands.
        return ui::ZStack({.alignment = ui::Alignment::center},
                          ui::ColorView(colorFromHexString(bgColor, 1.0)).ignoresSafeArea(ui::allEdges),
                          ui::VStack({.alignment = ui::HorizontalAlignment::center, .spacing = 0},
                                     NotificationScreenHeader({.title = headerTitle.get(),
                                                               .bgColor = args.config.titleBarBgColor,
                                                               .titleTextColor = args.config.titleBarContentColor,
                                                               .onIconClick = args.onDismiss,
                                                               .topInsets = geometry.safeAreaInsets.top}),
                                     content),
                          StatusBarAndBottomNotch({.showStatusBar = !args.isStatusBarHidden,
                                                   .showBottomNotchBar = args.showBottomNotchBar,
                                                   .statusBarColor = statusBarColor.binding(),
                                                   .bottomNotchColor = bgColor}));
    });
    if (args.showBottomNotchBar) screen = std::move(screen).padding(ui::Edge::bottom);
    return std::move(screen)
        .ignoresSafeArea(ignoredEdges)
        .statusBarHidden(args.isStatusBarHidden)
        .navigationBarHidden(true)
        .onExitCommand(args.onDismiss)  // as the title bar's back icon
        .onAppear([reload, statusBarColor, headerTitle, config]() mutable {
            // Until this runs, the screen shows the empty state, the title "Downloads" and the
            // color from args.statusBarColor; the configured title and title bar color take over
            // here.
            reload();
            statusBarColor.set(config.titleBarBgColor);
            headerTitle.set(downloadScreenTitle(config.title));
        });
}

}  // namespace twk::app
