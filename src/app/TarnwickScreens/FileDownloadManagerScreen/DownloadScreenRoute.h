#pragma once

#include <memory>
#include <string>

#include "AppServices.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreenHeader.h"
#include "ui/Ui.h"

namespace twk::app {

// The downloads screen as the app's own scheme opens it: whether it shows and
// the title bar it was opened with.
class DownloadScreenRoute : public ui::ObservableObject {
public:
    ui::Published<bool> showDownloadScreen{*this, false};
    ui::Published<NotificationScreenConfig> notificationScreenConfig{*this, NotificationScreenConfig{}};

    // A link beginning with "twk://download-screen" while downloads are
    // switched on: takes the title bar from the configuration and the link's
    // query, then shows the screen. True when the link was for the downloads
    // screen (switched off, it then does nothing).
    bool handleTwkScheme(const std::string& url);
    void dismiss() { showDownloadScreen.set(false); }
};

// Makes `route` the app scheme's handler in `services`: a downloads-screen link
// goes to the route; any other link of the scheme has no destination yet and
// writes "handleTwkScheme is not available".
void installDownloadScreenRoute(std::shared_ptr<DownloadScreenRoute> route, AppServices& services = appServices());

// The downloads screen while the route shows it; nothing otherwise.
struct DownloadScreenLayer : ui::View {
    struct Args {
        std::shared_ptr<DownloadScreenRoute> route{};
        bool isStatusBarHidden = false;
        bool showBottomNotchBar = false;
    };
    explicit DownloadScreenLayer(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

}  // namespace twk::app
