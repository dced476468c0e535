#pragma once

#include <filesystem>
#include <memory>

#include "platform/PresentationHold.h"
#include "platform/headless/HeadlessPlatform.h"
#include "sim/ReportingDownloads.h"
#include "sim/ReportingPorts.h"
#include "sim/ReportingShellPorts.h"
#include "sim/ReportingWebView.h"
#include "sim/SimOutput.h"

namespace twk::app {
struct AnsweredNotification;
struct AppServices;
}  // namespace twk::app

namespace twk::sim {

// The ports the runner runs the app on: the headless doubles, each port whose
// calls a scenario reads covered by its reporting port (one line per call, the
// names in docs/sim.md), installed once when this is made; the previous set is
// put back when it goes. The stores live in `stateFolder`: the settings in
// defaults.json, downloaded files in Documents, fetched over real HTTP.
class SimPorts {
public:
    SimPorts(SimOutput& out, const std::filesystem::path& stateFolder);
    SimPorts(const SimPorts&) = delete;
    SimPorts& operator=(const SimPorts&) = delete;

    // The doubles under the reporting ports, which the runner drives.
    platform::headless::HeadlessPlatform& doubles() { return *doubles_; }

    // The app's services as the runner has them installed: each toast is
    // also printed. Given to the wiring, which installs them once.
    void wrapAppServices(app::AppServices& services);
    // Prints an answered notification before the inbox stores it.
    void printAnswered(const app::AnsweredNotification& record);
    // Stops printing notification-center posts: what is torn down after
    // this is not part of the run.
    void stopPrintingPosts();

    // The reporting ports the runner reads or answers through.
    std::shared_ptr<ReportingProcess> process;
    std::shared_ptr<ReportingPresenter> presenter;
    std::shared_ptr<ReportingTrackingConsent> tracking;
    std::shared_ptr<ReportingCapturePermission> capture;
    std::shared_ptr<ReportingLocationServices> location;
    std::shared_ptr<ReportingWebViewFactory> webViews;
    std::shared_ptr<ReportingUrlLoader> loader;
    std::shared_ptr<ReportingUserNotifications> userNotifications;
    // Over the reporting presenter and print dialog, so that a held
    // presentation is printed when it shows, not when it is asked for.
    std::shared_ptr<platform::PresentationHold> presentationHold = std::make_shared<platform::PresentationHold>();

private:
    void wrap(platform::Services& s, const std::filesystem::path& stateFolder);

    SimOutput& out_;
    // Made last, in the constructor's body: its making calls wrap(), which
    // fills the members above. Gone first: the previous set is back before
    // the reporting ports go.
    std::unique_ptr<platform::headless::HeadlessPlatform> doubles_;
};

}  // namespace twk::sim
