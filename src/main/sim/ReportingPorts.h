/*
 * Puts reporting ports between the app and the headless platform doubles. A call comes in through
 * a platform interface, the shared SimOutput gets the line, and the wrapped double keeps the
 * resulting state. The queries written out here go straight to the double. The console, process
 * and printing ports have no double behind them. Where a scenario plays the user's part, inner()
 * hands it the same double the app is talking to, so an answer given there reaches the request the
 * app made.
 */
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/CapturePermission.h"
#include "platform/Console.h"
#include "platform/Pasteboard.h"
#include "platform/Presenter.h"
#include "platform/Process.h"
#include "platform/ReviewPrompt.h"
#include "platform/SystemServices.h"
#include "platform/TrackingConsentPort.h"
#include "platform/UserNotifications.h"
#include "platform/headless/DeviceDoubles.h"
#include "platform/headless/Doubles.h"
#include "platform/headless/LocationAndPrintDoubles.h"
#include "sim/SimOutput.h"

namespace twk::sim {

// Each port below prints one line for every call the app makes into it, then
// does what the headless double does, so a scenario sees both the call and its
// effect. The printed names are fixed in docs/sim.md.

class ReportingConsole final : public platform::Console {
public:
    explicit ReportingConsole(SimOutput& out) : out_(out) {}
    void log(const std::string& line) override { out_.emit({{"port", "console"}, {"line", line}}); }

private:
    // Held by reference and not owned, so the output must outlive the port. The same holds for the
    // other ports in this header.
    SimOutput& out_;
};

// Records the exit instead of ending the process; the runner stops reading
// input once it sees one.
class ReportingProcess final : public platform::Process {
public:
    explicit ReportingProcess(SimOutput& out) : out_(out) {}
    // Control returns to the caller, so app code after an exit call still runs here.
    void exit(int code) override;
    // Runner::exited() reads this, and the main loop tests it before it takes another input line.
    bool exited = false;

private:
    SimOutput& out_;
};

// The double is shared: the runner presses alert buttons through inner() and clears what is still
// presented there when it shuts down.
class ReportingPresenter final : public platform::Presenter {
public:
    // inner must not be null, because the methods use it directly. The other ports that take a
    // double have the same precondition.
    ReportingPresenter(SimOutput& out, std::shared_ptr<platform::headless::RecordingPresenter> inner)
        : out_(out), inner_(std::move(inner)) {}
    std::optional<platform::HostInfo> host(platform::PresentationHost which) const override {
        return inner_->host(which);
    }
    void presentShareSheet(platform::PresentationHost on, platform::ShareSheet sheet, bool animated) override;
    void presentAlert(platform::PresentationHost on, platform::Alert alert, bool animated) override;
    void presentInAppBrowser(platform::PresentationHost on, const std::string& url, bool animated) override;
    platform::headless::RecordingPresenter& inner() { return *inner_; }

private:
    SimOutput& out_;
    std::shared_ptr<platform::headless::RecordingPresenter> inner_;
};

// string() asks the double each time and keeps no copy, so an empty pasteboard comes back as none
// just as the double reports it.
class ReportingPasteboard final : public platform::Pasteboard {
public:
    ReportingPasteboard(SimOutput& out, std::shared_ptr<platform::headless::MemoryPasteboard> inner)
        : out_(out), inner_(std::move(inner)) {}
    std::optional<std::string> string() const override { return inner_->string(); }
    void setString(const std::string& text) override;

private:
    SimOutput& out_;
    std::shared_ptr<platform::headless::MemoryPasteboard> inner_;
};

// Keeps no state of its own: the idle timer flag and the settings address are read from the double
// at each call, so the two cannot disagree.
class ReportingSystemServices final : public platform::SystemServices {
public:
    ReportingSystemServices(SimOutput& out, std::shared_ptr<platform::headless::RecordingSystemServices> inner)
        : out_(out), inner_(std::move(inner)) {}
    bool canOpenUrl(const std::string& url) const override { return inner_->canOpenUrl(url); }
    void openUrl(const std::string& url) override;
    std::string openSettingsUrlString() const override { return inner_->openSettingsUrlString(); }
    void setIdleTimerDisabled(bool disabled) override;
    bool isIdleTimerDisabled() const override { return inner_->isIdleTimerDisabled(); }

private:
    SimOutput& out_;
    std::shared_ptr<platform::headless::RecordingSystemServices> inner_;
};

// The prompt is answered from outside: Runner::answer turns a name such as "denied" into a status
// and passes it to inner().answerPrompt().
class ReportingTrackingConsent final : public platform::TrackingConsent {
public:
    ReportingTrackingConsent(SimOutput& out, std::shared_ptr<platform::headless::FakeTrackingConsent> inner)
        : out_(out), inner_(std::move(inner)) {}
    platform::TrackingAuthorizationStatus authorizationStatus() const override { return inner_->authorizationStatus(); }
    void requestAuthorization(std::function<void(platform::TrackingAuthorizationStatus)> completion) override;
    platform::headless::FakeTrackingConsent& inner() { return *inner_; }

private:
    SimOutput& out_;
    std::shared_ptr<platform::headless::FakeTrackingConsent> inner_;
};

// Has no inner(), so code that needs the double must hold its own shared pointer to it.
class ReportingReviewPrompt final : public platform::ReviewPrompt {
public:
    ReportingReviewPrompt(SimOutput& out, std::shared_ptr<platform::headless::FakeReviewPrompt> inner)
        : out_(out), inner_(std::move(inner)) {}
    std::vector<platform::Scene> connectedScenes() const override { return inner_->connectedScenes(); }
    void requestReview(const platform::Scene& scene) override;

private:
    SimOutput& out_;
    std::shared_ptr<platform::headless::FakeReviewPrompt> inner_;
};

// Two separate permissions share one double. Runner::answer sends "microphone" to
// answerMicrophonePrompt() and "camera" to answerCameraPrompt(), so answering one leaves the
// other's request to its own event.
class ReportingCapturePermission final : public platform::CapturePermission {
public:
    ReportingCapturePermission(SimOutput& out, std::shared_ptr<platform::headless::FakeCapturePermission> inner)
        : out_(out), inner_(std::move(inner)) {}
    platform::RecordPermission recordPermission() const override { return inner_->recordPermission(); }
    void requestRecordPermission(std::function<void(bool)> completion) override;
    platform::CaptureAuthorizationStatus videoAuthorizationStatus() const override {
        return inner_->videoAuthorizationStatus();
    }
    void requestVideoAccess(std::function<void(bool)> completion) override;
    platform::headless::FakeCapturePermission& inner() { return *inner_; }

private:
    SimOutput& out_;
    std::shared_ptr<platform::headless::FakeCapturePermission> inner_;
};

// Scenarios drive this through inner(): setAuthorization() for a "location" answer, deliver() or
// fail() for a fix or an error, and the enabled field for the "locationServices" op.
class ReportingLocationServices final : public platform::LocationServices {
public:
    ReportingLocationServices(SimOutput& out, std::shared_ptr<platform::headless::FakeLocationServices> inner)
        : out_(out), inner_(std::move(inner)) {}
    bool locationServicesEnabled() const override { return inner_->locationServicesEnabled(); }
    platform::LocationAuthorizationStatus authorizationStatus() const override { return inner_->authorizationStatus(); }
    std::shared_ptr<platform::LocationManager> makeLocationManager() override;
    platform::headless::FakeLocationServices& inner() { return *inner_; }

private:
    SimOutput& out_;
    std::shared_ptr<platform::headless::FakeLocationServices> inner_;
};

// Has no member to keep a web view in: the one passed to printWebView() is borrowed for the call.
class ReportingPrinting final : public platform::Printing {
public:
    explicit ReportingPrinting(SimOutput& out) : out_(out) {}
    void printWebView(platform::WebViewPort& webView, bool animated) override;

private:
    SimOutput& out_;
};

// Names used on the wire for enumerations.
std::string trackingStatusName(platform::TrackingAuthorizationStatus status);
// None stands for an unknown name. Runner::answer turns it into an error that lists the accepted
// ones.
std::optional<platform::TrackingAuthorizationStatus> trackingStatusFromName(const std::string& name);
nlohmann::json describeAlert(const platform::Alert& alert);
// Same contract as trackingStatusFromName, with authorizedAlways and authorizedWhenInUse kept
// apart.
std::optional<platform::LocationAuthorizationStatus> locationStatusFromName(const std::string& name);

}  // namespace twk::sim
