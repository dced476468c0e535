#include "wiring/AppWiring.h"

#include "AppServices.h"
#include "TarnwickScreens/Components/MurmelWidget.h"
#include "TarnwickScreens/MainScreen/MainScreen.h"
#include "TarnwickVantlyMurmelSDK/TarnwickVantlyMurmelSDK.h"
#include "Utils/AppDownloadServices.h"
#include "Utils/DeviceInfo.h"
#include "Utils/DownloadFileManager.h"
#include "WebView/MainWebView.h"
#include "WebView/WebViewAlertsHandler.h"
#include "WebView/WebViewHost.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "modules/TarnwickBiometric/BiometricStartupUnlock.h"
#include "modules/TarnwickBiometric/TarnwickBiometric.h"
#include "platform/Services.h"
#include "ui/Ui.h"

namespace twk::wiring {

using core::TarnwickConfig;
using core::TarnwickCore;

namespace {
struct RootViewController {};
}  // namespace

App::App(AppOptions options)
    : options_(std::move(options)),
      toasts_(std::make_shared<app::ToastHost>()),
      popups_(std::make_shared<app::PopupWindowLayer>()),
      downloadScreen_(std::make_shared<app::DownloadScreenRoute>()),
      notificationScreen_(std::make_shared<app::NotificationScreenRoute>()),
      openNotificationLink_([this](const std::string& link) { openUrl(link); }),
      murmelWindow_(std::make_shared<app::murmel::MurmelWindow>()) {}

App::~App() {
    if (openUrlObserver_ != 0) platform::notificationCenter().removeObserver(openUrlObserver_);
}

void App::installAppServices() {
    // One line per subsystem; a subsystem not built yet leaves its members at
    // their stand-ins.
    app::AppServices services;
    services.toast = std::make_shared<app::HostToastService>(toasts_);
    app::installDialogHooks(services);
    app::installPopupWindowHook(popups_, services);
    app::installDownloads(services);
    app::installDownloadScreenRoute(downloadScreen_, services);
    services.imageResources = options_.resourcesDir;
    app::installNotificationScreenRoute(notificationScreen_, services);
    services.startupUnlock = std::make_shared<app::BiometricStartupUnlock>();
    app::installAppServices(std::move(services));
}

bool App::launch() {
    TarnwickConfig::setConfigFile(options_.configFile);
    TarnwickConfig::shared().loadAppConfig();
    if (!TarnwickConfig::sharedConfig) return false;

    installAppServices();
    app::DownloadFileManager::reenterUnlistedFiles();
    // The add-on modules exist, registered when configured, before the launch is reported.
    app::TarnwickBiometric::shared();
    // The inbox's database, shared by its one writer and its one list.
    notificationService_ = std::make_shared<app::CoreDataNotificationService>(
        std::make_shared<app::CoreDataManager>("Tarnwick", options_.dataFolder));
    notificationScreenViewModel_ = app::NotificationScreenViewModel::make(notificationService_);
    // The chat draws in its own window over the app. Its bridge module must
    // observe the core's notifications before the launch event is reported;
    // the module registry keeps it.
    app::murmel::MurmelWindow::makeKey(murmelWindow_);
    app::TarnwickVantlyMurmelSDK::make();
    TarnwickCore::notifyApplicationDelegates(
        TarnwickCore::ApplicationDelegatesEvent::applicationDidFinishLaunchingWithOptions);

    // Every outside request to open a URL ends in the pending URL, which the
    // main web view loads and clears.
    openUrlObserver_ = platform::notificationCenter().addObserver(
        core::NotificationNames::openUrl,
        [this](const platform::Notification& note) {
            const auto it = note.userInfo.find("openUrl");
            if (it == note.userInfo.end() || !it->is_string() || it->get<std::string>().empty()) return;
            openUrl(it->get<std::string>());
        },
        nullptr, &platform::mainQueue());

    if (TarnwickConfig::sharedConfig->keepScreenOn.value_or(false)) app::keepScreenOn(true);

    // The controller that presents the main web view: the window's root. Only
    // its presence matters to the app (presentations go through the presenter).
    if (!TarnwickCore::viewController) TarnwickCore::viewController = std::make_shared<RootViewController>();
    coordinator_ = std::make_shared<app::WebViewCoordinator>();
    std::optional<std::string> first;
    if (TarnwickCore::openUrl && !TarnwickCore::openUrl->empty() && app::acceptsOpenedUrl(*TarnwickCore::openUrl))
        first = TarnwickCore::openUrl;
    overrides_ = app::JavascriptOverride::make();
    webView_ = app::createWebView(overrides_, TarnwickCore::viewController, coordinator_, first);
    return true;
}

ui::Node App::rootView() const {
    auto webView = webView_;
    const auto config = TarnwickConfig::sharedConfig.value_or(core::TarnwickConfigData{});
    return ui::ZStack(
        ui::ZStackArgs{},
        std::vector<ui::Node>{
            ui::Node(app::MainScreen(app::mainScreenArgs(
                ui::Binding<std::shared_ptr<platform::WebViewPort>>::constant(webView), coordinator_, config))),
            ui::Node(app::PopupWindowOverlay({.layer = popups_})),
            ui::Node(app::DownloadScreenLayer({.route = downloadScreen_})),
            // A tapped notification's link is opened as any link from outside.
            ui::Node(app::NotificationScreenLayer({.route = notificationScreen_,
                                                   .viewModel = notificationScreenViewModel_,
                                                   .onNotificationItemClick = openNotificationLink_})),
            ui::Node(app::ToastOverlay({.host = toasts_})),
            ui::Node(app::murmel::MurmelWindowOverlay({.window = murmelWindow_}))});
}

void App::openUrl(const std::string& url) {
    pendingOpenUrl_ = url;
    takePendingUrl();
}

void App::takePendingUrl() {
    if (!webView_ || !pendingOpenUrl_ || pendingOpenUrl_->empty()) return;
    const std::string url = *pendingOpenUrl_;
    pendingOpenUrl_.reset();
    if (app::acceptsOpenedUrl(url)) app::loadUrl(*webView_, url);
}

void App::registerDeviceToken(const std::vector<std::uint8_t>& token) {
    TarnwickCore::deviceToken = token;
    TarnwickCore::notifyApplicationDelegates(
        TarnwickCore::ApplicationDelegatesEvent::applicationDidRegisterForRemoteNotificationsWithDeviceToken);
}

void App::becomeActive() {
    TarnwickCore::notifyApplicationDelegates(TarnwickCore::ApplicationDelegatesEvent::applicationDidBecomeActive);
}

}  // namespace twk::wiring
