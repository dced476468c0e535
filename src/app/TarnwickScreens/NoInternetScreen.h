#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "TarnwickScreens/ConnectivityStatus.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreenHeader.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

// The configured offline page's background ("#FFFFFF" when absent).
std::string defaultNoInternetBgColor();

// The offline screen: the first configured offline page, a retry button when
// the first action button has a text, and a button that opens the downloads
// screen when downloads are on. It asks its owner to close it (`onDismiss`)
// once: when connectivity comes back, or on a retry while online (after the
// main web view was asked to reload).
struct NoInternetScreen : ui::View {
    struct Args {
        bool isStatusBarHidden = false;
        bool showBottomNotchBar = false;
        platform::EdgeSet ignoredEdges{};
        // The app scheme's downloads screen: shown with this title bar.
        std::function<void(const NotificationScreenConfig&)> showDownloadScreen{};
        std::string bgColor = defaultNoInternetBgColor();
        std::optional<core::NoInternetData> noInternetData =
            core::TarnwickConfig::sharedConfig ? core::TarnwickConfig::sharedConfig->noInternetData : std::nullopt;
        std::optional<core::DownloadFileManager> downloadScreenData =
            core::TarnwickConfig::sharedConfig ? core::TarnwickConfig::sharedConfig->downloadFileManager : std::nullopt;
        std::function<void()> onDismiss{};
        // The environment's status when none is given.
        std::shared_ptr<ConnectivityStatus> networkManagerService{};
    };
    explicit NoInternetScreen(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The elements of the first offline page of the loaded configuration; empty
// when there is none.
std::vector<core::Element> firstOfflinePageElements();

// Shows "Please check your network connection" unless the first configured
// offline page has elements (the offline screen serves that case). Any
// thread; the check and the toast run later on the main queue.
void showNoInternetToast();

// The link the offline-downloads button reads its title bar from:
// "twk://download-screen?title=T&titleBarContentColor=C&titleBarBgColor=B",
// each value percent-encoded except "#", so any configured text reads back
// as it is and the defaults give the link byte for byte.
std::string offlineDownloadsLink(const std::optional<core::DownloadFileManager>& downloadScreenData);

// The query of `url` as the app's scheme reads it: "#" protected as "%23",
// values percent-decoded, items without a value left out; empty when the
// text is no URL.
std::map<std::string, std::string> queryParamsOfLink(const std::string& url);

inline constexpr const char* kNoInternetToastMessage = "Please check your network connection";
inline constexpr const char* kRetryButtonId = "offlineRetry";
inline constexpr const char* kOfflineDownloadsButtonId = "offlineDownloads";
inline constexpr const char* kOfflineContentId = "offlineContent";

}  // namespace twk::app
