/*
 * Builds the simulator's set of platform services, so that what the app asks of the platform shows
 * up as JSON lines on one shared SimOutput. The constructor creates the headless platform and
 * gives it a hook that swaps entries of its service table for reporting ones. App-level services
 * are covered by a separate call, once a table of them exists. Objects made here keep a reference
 * to the output, which must therefore outlive them.
 */
#include "sim/SimPorts.h"

#include "AppDelegate.h"
#include "AppServices.h"
#include "platform/DiskFolders.h"
#include "platform/net/CurlUrlLoader.h"

namespace twk::sim {

using nlohmann::json;
namespace headless = platform::headless;

SimPorts::SimPorts(SimOutput& out, const std::filesystem::path& stateFolder) : out_(out) {
    // doubles_ stays null until make_unique returns, so wrap works through the table it is handed
    // and not through doubles_. The path is captured by reference and is valid only while the
    // caller's argument lives.
    doubles_ = std::make_unique<headless::HeadlessPlatform>(
        headless::HeadlessPlatform::kDefaultEpoch,
        [this, &stateFolder](platform::Services& s) { wrap(s, stateFolder); });
}

// `s` holds the doubles; each port the app calls into is covered by its
// reporting port, which prints the call and hands it to the double.
void SimPorts::wrap(platform::Services& s, const std::filesystem::path& stateFolder) {
    // Replaced first because the user defaults and the URL loader below are given s.console and
    // should get the reporting one.
    s.console = std::make_shared<ReportingConsole>(out_);
    // The icon set's names, so that the configuration check names an icon
    // text the desktop app would draw nothing for.
    std::static_pointer_cast<headless::FakeIconProvider>(s.icons)->names =
        platform::IconNameTable::read(TWK_ICON_NAMES);
    process = std::make_shared<ReportingProcess>(out_);
    s.process = process;
    // The static casts are unchecked: each table entry must still hold the headless type named, so
    // an entry has to be read before it is overwritten.
    presenter =
        std::make_shared<ReportingPresenter>(out_, std::static_pointer_cast<headless::RecordingPresenter>(s.presenter));
    // The hold goes outermost, around the reporting port, while the member keeps the reporting
    // port itself. The same layering applies to system services, printing and document preview.
    s.presenter = presentationHold->presenter(presenter);
    s.pasteboard =
        std::make_shared<ReportingPasteboard>(out_, std::static_pointer_cast<headless::MemoryPasteboard>(s.pasteboard));
    s.system = presentationHold->systemServices(std::make_shared<ReportingSystemServices>(
        out_, std::static_pointer_cast<headless::RecordingSystemServices>(s.system)));
    tracking = std::make_shared<ReportingTrackingConsent>(
        out_, std::static_pointer_cast<headless::FakeTrackingConsent>(s.trackingConsent));
    s.trackingConsent = tracking;
    s.reviewPrompt = std::make_shared<ReportingReviewPrompt>(
        out_, std::static_pointer_cast<headless::FakeReviewPrompt>(s.reviewPrompt));
    capture = std::make_shared<ReportingCapturePermission>(
        out_, std::static_pointer_cast<headless::FakeCapturePermission>(s.capturePermission));
    s.capturePermission = capture;
    location = std::make_shared<ReportingLocationServices>(
        out_, std::static_pointer_cast<headless::FakeLocationServices>(s.location));
    s.location = location;
    s.printing = presentationHold->printing(std::make_shared<ReportingPrinting>(out_));
    webViews = std::make_shared<ReportingWebViewFactory>(out_);
    s.webViews = webViews;
    // File-backed and not a reporting port: values live in defaults.json under the state folder.
    s.userDefaults =
        std::make_shared<platform::FileUserDefaults>(stateFolder / "defaults.json", *s.console, s.mainQueue);
    // Downloaded files land in the state folder, fetched over real HTTP.
    s.folders = std::make_shared<platform::DiskFolders>(stateFolder / "Documents");
    loader = std::make_shared<ReportingUrlLoader>(
        out_, std::make_shared<platform::net::CurlUrlLoader>(platform::net::CurlUrlLoader::Options{
                  .temporaryDirectory = stateFolder / "tmp", .console = s.console}));
    s.urlLoader = loader;
    s.documentPreview = presentationHold->documentPreview(std::make_shared<ReportingDocumentPreview>(out_));
    std::static_pointer_cast<headless::FakeLocalAuthentication>(s.localAuthentication)->onPrompt =
        [this](const headless::FakeLocalAuthentication::Prompt& p) {
            // An absent title is sent as null, so its key still appears. After port and call, the
            // line continues with cancelTitle, fallbackTitle, reason.
            out_.emit({{"port", "biometric"},
                       {"call", "prompt"},
                       {"reason", p.reason},
                       {"fallbackTitle", p.fallbackTitle ? json(*p.fallbackTitle) : json()},
                       {"cancelTitle", p.cancelTitle ? json(*p.cancelTitle) : json()}});
        };
    s.notifications->setPostHook([this](const platform::Notification& note) {
        out_.emit({{"port", "notifications"}, {"call", "post"}, {"name", note.name}, {"userInfo", note.userInfo}});
    });
    userNotifications = std::make_shared<ReportingUserNotifications>(
        out_, std::static_pointer_cast<headless::FakeUserNotificationCenter>(s.userNotifications));
    s.userNotifications = userNotifications;
    s.remoteNotifications = std::make_shared<ReportingRemoteNotifications>(
        out_, std::static_pointer_cast<headless::FakeRemoteNotifications>(s.remoteNotifications));
    s.shortcuts =
        std::make_shared<ReportingShortcuts>(out_, std::static_pointer_cast<headless::MemoryShortcuts>(s.shortcuts));
}

void SimPorts::wrapAppServices(app::AppServices& services) {
    // The current toast service becomes the inner one, so a second call on the same table would
    // wrap the wrapper.
    services.toast = std::make_shared<ReportingToastService>(out_, services.toast);
}

void SimPorts::printAnswered(const app::AnsweredNotification& record) {
    out_.emit({{"port", "userNotifications"},
               {"call", "answered"},
               {"title", record.title},
               {"body", record.body},
               {"imageUrl", record.imageUrl},
               {"deepLink", record.deepLink}});
}

// Clears only the notification hook set in wrap; the reporting ports keep printing.
void SimPorts::stopPrintingPosts() { doubles_->notifications->setPostHook(nullptr); }

}  // namespace twk::sim
