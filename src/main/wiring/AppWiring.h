#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommonUIComponents/Toast.h"
#include "TarnwickScreens/FileDownloadManagerScreen/DownloadScreenRoute.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreen.h"
#include "VantlyMurmel/MurmelViewController.h"
#include "WebView/JavascriptOverride.h"
#include "WebView/NewWebViewWindowHandler.h"
#include "WebView/WebViewCoordinator.h"
#include "platform/WebView.h"
#include "ui/Node.h"

namespace twk::wiring {

struct AppOptions {
    std::filesystem::path configFile;
    std::filesystem::path resourcesDir;
    // Where the app keeps its database (the notification inbox); none keeps no inbox.
    std::filesystem::path dataFolder;
};

// The app as both entry points build it: the desktop app over the real
// adapters, the scenario runner over the headless doubles. Whatever ports are
// installed in platform::services() when `launch` runs are the ones it uses,
// so the two cannot drift apart.
class App {
public:
    explicit App(AppOptions options);
    ~App();

    // The launch sequence: loads the configuration, installs the app's own
    // services (installAppServices), gives back list entries of downloaded files
    // that lack one, reports the launch to the core, applies keep-screen-on
    // and builds the main web view on the launch URL (or a URL already waiting
    // in the core). False when the configuration did not load; the loader has
    // written why.
    bool launch();

    // What the window shows.
    ui::Node rootView() const;

    // A URL opened in the app or a universal link: taken whole as the pending
    // URL and loaded in the main web view when it is an http or https URL
    // (anything else is dropped with a console line).
    void openUrl(const std::string& url);
    // The push token arrived.
    void registerDeviceToken(const std::vector<std::uint8_t>& token);
    // The app became active.
    void becomeActive();

    const std::shared_ptr<app::WebViewCoordinator>& coordinator() const { return coordinator_; }
    const std::shared_ptr<platform::WebViewPort>& mainWebView() const { return webView_; }
    const std::shared_ptr<app::ToastHost>& toasts() const { return toasts_; }
    const std::shared_ptr<app::PopupWindowLayer>& popups() const { return popups_; }
    const std::shared_ptr<app::JavascriptOverride>& pageOverrides() const { return overrides_; }
    const std::shared_ptr<app::DownloadScreenRoute>& downloadScreen() const { return downloadScreen_; }
    // The inbox's store, made at launch: the handler of notification
    // responses stores each one through its insertNotification.
    const std::shared_ptr<app::CoreDataNotificationService>& notificationService() const {
        return notificationService_;
    }
    const std::shared_ptr<app::NotificationScreenRoute>& notificationScreen() const { return notificationScreen_; }
    const std::shared_ptr<app::murmel::MurmelWindow>& murmelWindow() const { return murmelWindow_; }

private:
    // Fills one set of app services with every subsystem built so far and
    // installs it: the one place where a subsystem plugs into the app.
    void installAppServices();
    void takePendingUrl();

    AppOptions options_;
    std::shared_ptr<app::WebViewCoordinator> coordinator_;
    std::shared_ptr<platform::WebViewPort> webView_;
    std::shared_ptr<app::ToastHost> toasts_;
    std::shared_ptr<app::PopupWindowLayer> popups_;
    std::shared_ptr<app::JavascriptOverride> overrides_;
    std::shared_ptr<app::DownloadScreenRoute> downloadScreen_;
    std::shared_ptr<app::CoreDataNotificationService> notificationService_;
    std::shared_ptr<app::NotificationScreenViewModel> notificationScreenViewModel_;
    std::shared_ptr<app::NotificationScreenRoute> notificationScreen_;
    std::function<void(const std::string&)> openNotificationLink_;
    std::shared_ptr<app::murmel::MurmelWindow> murmelWindow_;
    std::optional<std::string> pendingOpenUrl_;
    platform::ObserverToken openUrlObserver_ = 0;
};

}  // namespace twk::wiring
