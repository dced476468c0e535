#include "wiring/AppWiring.h"

#include "AppServices.h"
#include "AppShortcuts.h"
#include "TarnwickScreens/Components/MurmelWidget.h"
#include "TarnwickScreens/NoInternetScreen.h"
#include "TarnwickVantlyMurmelSDK/TarnwickVantlyMurmelSDK.h"
#include "TrackingConsent.h"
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
#include "platform/DeviceInfoPort.h"
#include "platform/Services.h"
#include "ui/Ui.h"

namespace twk::wiring {

using core::TarnwickConfig;
using core::TarnwickCore;

namespace {
struct RootViewController {};

// A toast raised while the app holds what it shows (its start-up lock not
// answered) waits with the rest and comes after the unlock: on screen it
// would stand over the splash, and a screen reader would announce it.
class HeldToastService final : public app::ToastService {
public:
    HeldToastService(std::shared_ptr<platform::PresentationHold> hold, std::shared_ptr<app::ToastService> inner)
        : hold_(std::move(hold)), inner_(std::move(inner)) {}
    void show(const std::string& message) override {
        hold_->present([inner = inner_, message] { inner->show(message); });
    }

private:
    std::shared_ptr<platform::PresentationHold> hold_;
    std::shared_ptr<app::ToastService> inner_;
};
}  // namespace

App::App(AppOptions options)
    : options_(std::move(options)),
      toasts_(std::make_shared<app::ToastHost>()),
      popups_(std::make_shared<app::PopupWindowLayer>()),
      murmelWindow_(std::make_shared<app::murmel::MurmelWindow>()),
      connectivity_(std::make_shared<app::ConnectivityStatus>()),
      pendingOpenUrl_(std::make_shared<PendingOpenUrl>()) {}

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
    services.imageResources = options_.resourcesDir;
    services.startupUnlock = std::make_shared<app::BiometricStartupUnlock>();
    app::installTwkSchemeHandler(services);
    if (options_.wrapAppServices) options_.wrapAppServices(services);
    if (options_.presentationHold)
        services.toast = std::make_shared<HeldToastService>(options_.presentationHold, std::move(services.toast));
    app::installAppServices(std::move(services));
}

bool App::launch() {
    TarnwickConfig::setConfigFile(options_.configFile);
    TarnwickConfig::setImageFolder(options_.resourcesDir);
    TarnwickConfig::shared().loadAppConfig();
    const bool loaded = TarnwickConfig::sharedConfig.has_value();

    installAppServices();
    app::DownloadFileManager::reenterUnlistedFiles();
    // The inbox's database, shared by its one writer and its one list.
    notificationService_ = std::make_shared<app::CoreDataNotificationService>(
        std::make_shared<app::CoreDataManager>("Tarnwick", options_.dataFolder));

    // Every answered notification is stored in the inbox, after whoever asked
    // to hear of it was told.
    auto storeNotification = [service = notificationService_,
                              answered = options_.onAnsweredNotification](const app::AnsweredNotification& record) {
        if (answered) answered(record);
        service->insertNotification({.id = platform::makeRandomUuid(),
                                     .title = record.title,
                                     .body = record.body,
                                     .isRead = false,
                                     .imageUrl = record.imageUrl,
                                     .deepLink = record.deepLink,
                                     .date = platform::services().clock->now()});
    };
    delegate_ = std::make_shared<app::AppDelegate>(std::move(storeNotification));
    delegate_->requestNotificationAuthorizationIfConfigured();
    // The add-on modules exist, registered when configured, before the launch
    // is reported. The chat draws in its own window over the app; the module
    // registry keeps its bridge module.
    app::TarnwickBiometric::shared();
    app::murmel::MurmelWindow::makeKey(murmelWindow_);
    app::TarnwickVantlyMurmelSDK::make();
    delegate_->becomeNotificationDelegate();
    delegate_->registerForRemoteNotifications();
    // The controller that presents the main web view: the window's root. Only
    // its presence matters to the app (presentations go through the presenter).
    if (!TarnwickCore::viewController) TarnwickCore::viewController = std::make_shared<RootViewController>();
    TarnwickCore::notifyApplicationDelegates(
        TarnwickCore::ApplicationDelegatesEvent::applicationDidFinishLaunchingWithOptions);
    app::setupAppShortCut();

    // Every outside request to open a URL ends in the pending URL, which the
    // root view loads in the main web view and clears.
    openUrlObserver_ = platform::notificationCenter().addObserver(
        core::NotificationNames::openUrl,
        [this](const platform::Notification& note) {
            const auto it = note.userInfo.find("openUrl");
            if (it == note.userInfo.end() || !it->is_string() || it->get<std::string>().empty()) return;
            openUrl(it->get<std::string>());
        },
        nullptr, &platform::mainQueue());

    // The one connectivity monitor; the screens observe its flag, and losing
    // the connection shows the offline toast.
    network_ = app::NetworkManagerService::make();
    networkSubscription_ = network_->subscribe([this] {
        const bool now = network_->isConnected();
        if (now == connectivity_->isConnected.get()) return;
        connectivity_->isConnected.set(now);
        if (!now) app::showNoInternetToast();
    });

    auto pending = pendingOpenUrl_;
    root_ = app::ContentViewState::make({.openUrl = ui::bind(pending, &PendingOpenUrl::openUrl),
                                         .networkManagerService = connectivity_,
                                         .notificationScreenViewModel = [service = notificationService_] {
                                             return app::NotificationScreenViewModel::make(service);
                                         }});
    // A page's dialogs, the login prompt, the share sheet, the in-app browser
    // and the print dialog would stand over the splash and show content: they
    // wait for the start-up unlock as the screens do, and come up, in order,
    // a turn after it succeeds.
    if (const auto& hold = options_.presentationHold) {
        hold->holdWhile([root = std::weak_ptr(root_)] {
            const auto state = root.lock();
            return state && state->contentHeld();
        });
        holdSubscription_ = root_->subscribe([hold = std::weak_ptr(hold), root = std::weak_ptr(root_)] {
            const auto held = hold.lock();
            const auto state = root.lock();
            if (!held || !state || held->heldCount() == 0 || state->contentHeld()) return;
            platform::mainQueue().async([hold] {
                if (const auto later = hold.lock()) later->showHeld();
            });
        });
    }
    app::appServices().webViewInFront = [root = std::weak_ptr(root_), popups = popups_,
                                         chat = murmelWindow_](const platform::WebViewPort& view) {
        // The chat screen stands over everything, a page's windows over the
        // screens, and the page-requested window over the main screen; none
        // of them shows before the start-up unlock is answered.
        const auto state = root.lock();
        if (!state || state->contentHeld()) return false;
        if (const auto presented = chat->presented.get()) return presented->webView().get() == &view;
        if (!popups->windows->empty()) return popups->windows->back().webView.get() == &view;
        if (state->frontScreen() != app::Screens::MAIN_SCREEN) return false;
        const auto& request = state->newWindowRequest.get();
        const bool windowOver = state->showNewWindow.get() && request && request->opensWindow();
        return (state->webView.get().get() == &view) != windowOver;
    };
    return loaded;
}

namespace {

// The root scene: the root view with the layers that stand over every
// screen. It observes the pending URL so that the root view sees each new one.
struct RootScene : ui::View {
    struct Args {
        std::shared_ptr<PendingOpenUrl> pending{};
        std::shared_ptr<app::ContentViewState> root{};
        std::shared_ptr<app::ConnectivityStatus> connectivity{};
        std::shared_ptr<app::PopupWindowLayer> popups{};
        std::shared_ptr<app::ToastHost> toasts{};
        std::shared_ptr<app::murmel::MurmelWindow> murmelWindow{};
        std::function<void(app::Screens)> onFrontScreen{};
        std::function<void()> onLoad{};
    };
    explicit RootScene(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override {
        context.observe(args.pending);
        context.observe(args.root);
        context.observe(args.connectivity);
        // The page's windows and the chat stand over every screen, so they
        // too wait until the start-up unlock is answered.
        const bool held = args.root && args.root->contentHeld();
        return ui::ZStack(
                   ui::ZStackArgs{},
                   std::vector<ui::Node>{
                       ui::Node(app::ContentView({.existing = args.root, .onFrontScreen = args.onFrontScreen})),
                       held ? ui::Empty() : ui::Node(app::PopupWindowOverlay({.layer = args.popups})),
                       ui::Node(app::ToastOverlay({.host = args.toasts})),
                       held ? ui::Empty() : ui::Node(app::murmel::MurmelWindowOverlay({.window = args.murmelWindow}))})
            .environmentObject(args.connectivity)
            .onAppear(args.onLoad);
    }
    Args args;
};

}  // namespace

ui::Node App::rootView() const {
    auto onFront = onFrontScreen;
    return RootScene({.pending = pendingOpenUrl_,
                      .root = root_,
                      .connectivity = connectivity_,
                      .popups = popups_,
                      .toasts = toasts_,
                      .murmelWindow = murmelWindow_,
                      .onFrontScreen =
                          [onFront](app::Screens screen) {
                              if (onFront) onFront(screen);
                          },
                      .onLoad =
                          [pending = pendingOpenUrl_] {
                              const auto& config = TarnwickConfig::sharedConfig;
                              if (config && config->keepScreenOn.value_or(false)) app::keepScreenOn(true);
                              if (TarnwickCore::openUrl && !TarnwickCore::openUrl->empty())
                                  pending->openUrl.set(*TarnwickCore::openUrl);
                          }});
}

void App::openUrl(const std::string& url) {
    if (url.empty()) return;
    pendingOpenUrl_->openUrl.set(url);
}

void App::openFromOutside(const std::string& url) {
    if (url.empty()) return;
    if (!delegate_ || !delegate_->deliverOpenedUrl(url)) openUrl(url);
}

void App::registerDeviceToken(const std::vector<std::uint8_t>& token) {
    if (delegate_) delegate_->didRegisterForRemoteNotifications(token);
}

void App::becomeActive() {
    if (delegate_) delegate_->applicationDidBecomeActive();
    const auto& config = TarnwickConfig::sharedConfig;
    if (config && config->requestTrackingConsentOnLoad.value_or(false)) app::requestTrackingAuthorization(false);
    // Checked on a later turn, after this activation has been handled.
    platform::mainQueue().async([connectivity = connectivity_] {
        if (!connectivity->isConnected.get()) app::showNoInternetToast();
    });
}

}  // namespace twk::wiring
