#include "desktop/DesktopPorts.h"

#include <gtk/gtk.h>

#include "core/TarnwickConfig.h"
#include "platform/DiskFolders.h"
#include "platform/LazyUrlLoader.h"
#include "platform/PresentationHold.h"
#include "platform/Services.h"
#include "platform/desktop/media/GtkMediaPlayer.h"
#include "platform/desktop/system/BasicAdapters.h"
#include "platform/desktop/system/ClipboardPasteboard.h"
#include "platform/desktop/system/DesktopDeviceInfo.h"
#include "platform/desktop/system/DesktopDownloadPorts.h"
#include "platform/desktop/system/DesktopEntryShortcuts.h"
#include "platform/desktop/system/DesktopLocationAndPrinting.h"
#include "platform/desktop/system/DesktopNotifications.h"
#include "platform/desktop/system/DesktopReviewPrompt.h"
#include "platform/desktop/system/DesktopSystemServices.h"
#include "platform/desktop/system/GLibMainQueue.h"
#include "platform/desktop/system/GioNetworkMonitor.h"
#include "platform/desktop/system/GtkPresenter.h"
#include "platform/desktop/system/PamLocalAuthentication.h"
#include "platform/desktop/system/PromptedPermissions.h"
#include "platform/desktop/system/SecretServiceStore.h"
#include "platform/desktop/system/TestSettings.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/net/CurlUrlLoader.h"
#include "ui/gtk/FontAwesomeIcons.h"
#include "ui/gtk/HostAccessibility.h"

namespace twk::desktop_app {

using namespace twk::platform;

namespace {

// The line that no push service reaches the app speaks of an app that runs
// its site; one without a site to show (its configuration not loaded, or no
// launch URL it can open) never gets that far for the user, who hears of the
// configuration instead.
class ConsoleWithASite final : public Console {
public:
    explicit ConsoleWithASite(std::shared_ptr<Console> console) : console_(std::move(console)) {}
    void log(const std::string& line) override {
        if (!core::TarnwickConfig::launchProblem()) console_->log(line);
    }

private:
    std::shared_ptr<Console> console_;
};

}  // namespace

DesktopPorts installDesktopPorts(const DesktopPortOptions& options) {
    Services s;
    s.mainQueue = std::make_shared<desktop::GLibMainQueue>();
    s.notifications = std::make_shared<NotificationCenter>();
    s.console = std::make_shared<desktop::StdoutConsole>();
    s.clock = std::make_shared<desktop::SystemClock>();
    auto settings =
        std::make_shared<FileUserDefaults>(desktop::userConfigFolder() / "settings.json", *s.console, s.mainQueue);
    s.userDefaults = settings;
    s.bundle = std::make_shared<BundleInfo>(
        options.infoKeys,
        nlohmann::json{{"common.ok", "OK"}, {"common.cancel", "Cancel"}, {"common.submit", "Submit"}});
    s.windows = std::make_shared<desktop::PreviewWindowEnvironment>(options.size, options.safeArea, 2.0);
    s.icons = std::make_shared<desktop::FontAwesomeIcons>(2.0);
    auto system = std::make_shared<desktop::DesktopSystemServices>(
        desktop::DesktopSystemServices::Options{.console = s.console,
                                                .application = options.application,
                                                .openUrlRecord = desktop::openUrlRecordFromEnvironment()});
    auto pasteboard = std::make_shared<desktop::ClipboardPasteboard>();
    s.pasteboard = pasteboard;
    auto presenter = std::make_shared<desktop::GtkPresenter>(
        desktop::GtkPresenter::Options{.queue = s.mainQueue,
                                       .console = s.console,
                                       .mainWindow = options.mainWindow,
                                       .pasteboard = pasteboard,
                                       .system = system,
                                       .script = desktop::dialogScriptFromEnvironment(*s.console),
                                       // The in-app browser's Tab goes round as the app window's.
                                       .keyboardOrder = desktop::host::keyboardInReadingOrder});
    // What the app and the page's permission questions present waits while the
    // app holds it (its start-up lock not answered); the lock's own prompt
    // below goes to the presenter itself, at once: it never waits behind a
    // page's dialog. So does what the app hands to another program (an
    // address for the browser or mail, a file for its viewer); the share
    // sheet, held itself, hands its choices over at once.
    auto hold = std::make_shared<PresentationHold>();
    s.presenter = hold->presenter(presenter);
    s.system = hold->systemServices(system);
    s.device =
        std::make_shared<desktop::DesktopDeviceInfo>(desktop::DesktopDeviceInfo::Options{.store = s.userDefaults});
    desktop::PromptDependencies deps{.presenter = s.presenter,
                                     .store = s.userDefaults,
                                     .queue = s.mainQueue,
                                     .bundle = s.bundle,
                                     .console = s.console};
    s.trackingConsent = std::make_shared<desktop::PromptedTrackingConsent>(deps);
    s.capturePermission = std::make_shared<desktop::PromptedCapturePermission>(deps);
    s.reviewPrompt = std::make_shared<desktop::DesktopReviewPrompt>(
        desktop::DesktopReviewPrompt::Options{.console = s.console, .application = options.application});
    s.location = std::make_shared<desktop::GeoClueLocationServices>(
        desktop::GeoClueLocationServices::Options{.desktopId = options.applicationId, .console = s.console});
    s.printing = hold->printing(std::make_shared<desktop::GtkPrinting>(
        desktop::GtkPrinting::Options{.mainWindow = options.mainWindow, .console = s.console}));
    // Every web view of the app (main, pop-ups, chat) in one session that
    // keeps its site data across starts: a site's sign-in survives a restart.
    auto webViews = std::make_shared<desktop::DesktopWebViewFactory>(
        desktop::DesktopWebViewFactory::Options{.dataDirectory = desktop::userDataFolder() / "web",
                                                .cacheDirectory = desktop::userCacheFolder() / "web",
                                                .console = s.console});
    s.webViews = webViews;
    // The page can end the app, and so can the start-up lock's Cancel: the
    // pages end first, so that none hears the app go as an answer to a
    // question it asked; then the settings are saved.
    s.process = std::make_shared<desktop::ExitProcess>([settings, webViews] {
        webViews->endPages();
        settings->flush();
    });
    // Downloads: the documents folder under the user's data folder, HTTP on
    // libcurl, the web views' cookies, previews in the app or the default application.
    s.folders = std::make_shared<DiskFolders>(desktop::userDataFolder() / "Documents");
    // Made on the first download: a start that fetches nothing outside the
    // web view does not load libcurl's TLS set-up nor start its threads.
    s.urlLoader = std::make_shared<LazyUrlLoader>([] {
        return std::make_shared<net::CurlUrlLoader>(
            net::CurlUrlLoader::Options{.temporaryDirectory = desktop::userDataFolder() / "tmp"});
    });
    s.cookies = std::make_shared<desktop::WebViewCookieStore>(webViews);
    s.documentPreview = hold->documentPreview(std::make_shared<desktop::DesktopDocumentPreview>(options.mainWindow));
    // Decoding and writing large page data off the main thread.
    s.work = std::make_shared<desktop::WorkerQueue>("twk-files");
    // A killed run's partial downloads go now, not at the next download: the
    // loader above is made only then. Off the main thread (a folder on a slow
    // disk); one a loader holds stays.
    s.work->async([folder = desktop::userDataFolder() / "tmp"] { net::removeStaleTemporaryFiles(folder); });
    // Offer-card clips are fetched by the URL loader and played from disk.
    s.media = std::make_shared<desktop::GtkMediaPlayers>(
        desktop::GtkMediaPlayers::Options{.loader = s.urlLoader, .folder = desktop::userDataFolder() / "tmp"});
    // The biometric lock: the owner's login through PAM, asked in an alert;
    // the page's secret in the Secret Service.
    const auto appName = s.bundle->infoValue("CFBundleName");
    s.localAuthentication = std::make_shared<desktop::PamLocalAuthentication>(desktop::PamLocalAuthentication::Options{
        .queue = s.mainQueue,
        .ask = desktop::presenterPasswordAsker(desktop::GtkPresenter::atOnce(presenter)),
        .tell = desktop::presenterPasswordFailureNotice(desktop::GtkPresenter::atOnce(presenter),
                                                        s.bundle->localizedString("common.ok")),
        .appName = appName && appName->is_string() ? appName->get<std::string>() : std::string()});
    // Each app's secrets under a schema of its own; the default app's keeps its old name.
    s.secrets = std::make_shared<desktop::SecretServiceStore>(
        s.mainQueue, options.infoKeys.value("CFBundleIdentifier", std::string("org.tarnwick.app")) + ".Secret");
    DesktopPorts ports;
    ports.presentationHold = hold;
    ports.webViews = webViews;
    ports.notifications = std::make_shared<desktop::GioUserNotifications>(desktop::GioUserNotifications::Options{
        .application = [application = options.application] { return G_APPLICATION(application()); },
        .inFront =
            [mainWindow = options.mainWindow] {
                GtkWindow* window = mainWindow();
                return window && gtk_window_is_active(window);
            },
        .queue = s.mainQueue,
        .console = s.console,
        .icon = options.icon});
    s.userNotifications = ports.notifications;
    s.remoteNotifications =
        std::make_shared<desktop::NoPushRemoteNotifications>(std::make_shared<ConsoleWithASite>(s.console));
    // Connectivity as GIO's network monitor sees it.
    s.network = std::make_shared<desktop::GioNetworkMonitor>();
    ports.shortcuts = std::make_shared<desktop::DesktopEntryShortcuts>(
        desktop::DesktopEntryShortcuts::Options{.applicationId = options.applicationId,
                                                .name = options.name,
                                                .icon = options.icon,
                                                .startupWmClass = options.applicationId,
                                                .exec = options.launchCommand,
                                                .schemes = {},
                                                .folder = desktop::userDataFolder().parent_path() / "applications",
                                                .console = s.console});
    s.shortcuts = ports.shortcuts;
    installServices(std::move(s));
    return ports;
}

}  // namespace twk::desktop_app
