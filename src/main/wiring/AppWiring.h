#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "CommonUIComponents/Toast.h"
#include "NetworkManagerService.h"
#include "TarnwickScreens/ContentView.h"
#include "TarnwickScreens/NotificationScreen/CoreDataNotificationService.h"
#include "VantlyMurmel/MurmelViewController.h"
#include "WebView/JavascriptOverride.h"
#include "WebView/NewWebViewWindowHandler.h"
#include "WebView/WebViewCoordinator.h"
#include "platform/PresentationHold.h"
#include "platform/WebView.h"
#include "ui/Node.h"

namespace twk::app {
struct AppServices;
}

namespace twk::wiring {

struct AppOptions {
    std::filesystem::path configFile;
    std::filesystem::path resourcesDir;
    // Where the app keeps its database (the notification inbox); none keeps no inbox.
    std::filesystem::path dataFolder;
    // Given the app's services once every subsystem has filled them, before
    // they are installed (once, at launch): a front end puts its own over
    // them here (the scenario runner prints each toast). None installs them
    // as filled.
    std::function<void(app::AppServices&)> wrapAppServices{};
    // Told of each answered notification before the inbox stores it.
    std::function<void(const app::AnsweredNotification&)> onAnsweredNotification{};
    // The hold that the installed presenter, print dialog and hand-overs to
    // other programs go through (the front end puts it over them), and the
    // app's toasts (the app puts it over them, over the front end's own): the
    // app holds them while nothing but the splash may show. None holds nothing.
    std::shared_ptr<platform::PresentationHold> presentationHold{};
};

// The root scene's pending open-URL text: empty when nothing waits.
class PendingOpenUrl : public ui::ObservableObject {
public:
    ui::Published<std::string> openUrl{*this, std::string()};
};

// The app as both entry points build it: the desktop app over the real
// adapters, the scenario runner over the headless doubles. Whatever ports are
// installed in platform::services() when `launch` runs are the ones it uses,
// so the two cannot drift apart.
class App {
public:
    explicit App(AppOptions options);
    ~App();

    // The launch sequence, in this order: loads the configuration (a missing
    // one is the empty record, every feature off); installs the app's own
    // services; asks for notification permission when a push service is
    // configured; makes the biometric and chat modules, which register
    // themselves when configured; becomes the notification delegate;
    // registers for remote notifications once; hands the launch to the core
    // and reports the launch event; installs the quick actions; then starts
    // the connectivity monitor and makes the root view's state. False when
    // the configuration did not load (the loader has written why); the app
    // still runs.
    bool launch();

    // What the window shows: the root view under the popups, toasts and
    // chat layers. Its first appearance applies keep-screen-on and takes a
    // URL waiting in the core.
    ui::Node rootView() const;

    // A URL opened in the app or a universal link: taken whole as the pending
    // URL, which the root view loads in the main web view (once it exists)
    // when it is a web page or a link the app routes itself.
    void openUrl(const std::string& url);
    // A URL another program handed over (a second instance, the handler of the
    // app's schemes): a custom-scheme link and a web page go through the
    // application delegate's open and universal-link handlers, as the platform
    // delivers them; the app's own scheme and anything else to `openUrl`.
    void openFromOutside(const std::string& url);
    // The push token arrived.
    void registerDeviceToken(const std::vector<std::uint8_t>& token);
    // The app became active: the delegate's event, the tracking prompt when
    // configured, and the offline toast when offline.
    void becomeActive();

    std::shared_ptr<app::WebViewCoordinator> coordinator() const { return root_ ? root_->webViewCoordinator : nullptr; }
    // The main web view; none until the root view has built it.
    std::shared_ptr<platform::WebViewPort> mainWebView() const { return root_ ? root_->webView.get() : nullptr; }
    const std::shared_ptr<app::ToastHost>& toasts() const { return toasts_; }
    const std::shared_ptr<app::PopupWindowLayer>& popups() const { return popups_; }
    // The inbox's store, made at launch: the handler of notification
    // responses stores each one through its insertNotification.
    const std::shared_ptr<app::CoreDataNotificationService>& notificationService() const {
        return notificationService_;
    }
    const std::shared_ptr<app::murmel::MurmelWindow>& murmelWindow() const { return murmelWindow_; }
    const std::shared_ptr<app::AppDelegate>& delegate() const { return delegate_; }
    const std::shared_ptr<app::ContentViewState>& root() const { return root_; }
    // The connectivity monitor's flag as the screens observe it.
    const std::shared_ptr<app::ConnectivityStatus>& connectivity() const { return connectivity_; }
    // Told each time the screen in front changes.
    std::function<void(app::Screens)> onFrontScreen;

private:
    // Fills one set of app services with every subsystem built so far and
    // installs it: the one place where a subsystem plugs into the app.
    void installAppServices();
    void onLoad();

    AppOptions options_;
    std::shared_ptr<app::ToastHost> toasts_;
    std::shared_ptr<app::PopupWindowLayer> popups_;
    std::shared_ptr<app::CoreDataNotificationService> notificationService_;
    std::shared_ptr<app::murmel::MurmelWindow> murmelWindow_;
    std::shared_ptr<app::AppDelegate> delegate_;
    std::shared_ptr<app::NetworkManagerService> network_;
    // The monitor as the screens observe it.
    std::shared_ptr<app::ConnectivityStatus> connectivity_;
    ui::ObservableObject::Subscription networkSubscription_;
    // Shows the held presentations once the root view may show content.
    ui::ObservableObject::Subscription holdSubscription_;
    // The root scene's pending open-URL text.
    std::shared_ptr<PendingOpenUrl> pendingOpenUrl_;
    std::shared_ptr<app::ContentViewState> root_;
    platform::ObserverToken openUrlObserver_ = 0;
};

}  // namespace twk::wiring
