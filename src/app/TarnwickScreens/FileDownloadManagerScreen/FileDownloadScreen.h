#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TarnwickScreens/NotificationScreen/NotificationScreenHeader.h"
#include "Utils/DownloadFileManager.h"
#include "platform/Geometry.h"
#include "ui/Ui.h"

namespace twk::app {

// The downloads screen: the saved downloads, newest first, under the shared
// title bar, or the empty state. Each appearance reloads the list and prunes
// from the stored list every entry whose file is gone. A row opens its file in
// the preview, shares it, or deletes it after the user confirms.
struct FileDownloadScreen : ui::View {
    struct Args {
        bool isStatusBarHidden = false;
        bool showBottomNotchBar = false;
        NotificationScreenConfig config{};
        std::function<void()> onDismiss{};
        std::string statusBarColor = "";
    };
    explicit FileDownloadScreen(Args args);
    ui::Node body(ui::Context& context) const override;

    Args args;
    platform::EdgeSet ignoredEdges;
    std::string bgColor = "#FFFFFF";
};

// Reloads the rows from the saved-download list and stores the list again
// without the entries whose file is gone; the rows come newest first. None
// when there is no list (the rows on show then stay as they are).
std::optional<std::vector<DownloadFilesData>> fetchData();

// The title the screen shows for a configured title.
std::string downloadScreenTitle(const std::string& configTitle);

// The position in the stored list of the row at `rowIndex` of `rowCount` rows.
std::size_t storedPosition(std::size_t rowCount, std::size_t rowIndex);

// The empty state.
struct NoDownloadFileView : ui::View {
    NoDownloadFileView() = default;
    ui::Node body(ui::Context& context) const override;
};

inline constexpr const char* kDownloadsListId = "downloadsList";
inline constexpr const char* kNoDownloadsId = "noDownloads";

}  // namespace twk::app
