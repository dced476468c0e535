/*
 * Wraps ports so that a call prints a JSON line naming its port and call, then goes on to the
 * wrapped object. The line comes first, so it stands ahead of whatever the call sets off. Exit and
 * printing stop at the line, while making a location manager and setting its delegate are passed
 * on without one. Completions are handed over unwrapped, so the answers they carry are not printed
 * here. The free functions translate between statuses and the words used for them.
 */
#include "sim/ReportingPorts.h"

#include "platform/WebView.h"

namespace twk::sim {

using nlohmann::json;

namespace {
const char* hostName(platform::PresentationHost host) {
    // Every host other than mainWebView is printed as keyWindowTop, so a new enumerator would need
    // its own case here.
    return host == platform::PresentationHost::mainWebView ? "mainWebView" : "keyWindowTop";
}
const char* itemKind(platform::ShareItem::Kind kind) {
    switch (kind) {
        case platform::ShareItem::Kind::url: return "url";
        case platform::ShareItem::Kind::text: return "text";
        case platform::ShareItem::Kind::file: return "file";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is left out.
    return "text";
}
}  // namespace

void ReportingProcess::exit(int code) {
    // Nothing here ends the process: control returns to the caller, and the flag is what remains
    // to tell that an exit was asked for.
    exited = true;
    out_.emit({{"port", "process"}, {"call", "exit"}, {"code", code}});
}

json describeAlert(const platform::Alert& alert) {
    json fields = json::array();
    for (const auto& f : alert.textFields)
        fields.push_back({{"placeholder", f.placeholder}, {"text", f.text}, {"secure", f.secureEntry}});
    json actions = json::array();
    for (const auto& a : alert.actions) actions.push_back(a.title);
    // A missing title or message stays in the object as null, whereas a missing origin leaves its
    // key out. An alert titled "Hi" with one action "OK" gives title "Hi", message null, fields []
    // and actions ["OK"].
    json described = {{"title", alert.title ? json(*alert.title) : json()},
                      {"message", alert.message ? json(*alert.message) : json()},
                      {"fields", fields},
                      {"actions", actions}};
    if (alert.origin) described["origin"] = *alert.origin;
    return described;
}

void ReportingPresenter::presentShareSheet(platform::PresentationHost on, platform::ShareSheet sheet, bool animated) {
    json items = json::array();
    for (const auto& item : sheet.items) items.push_back({{"kind", itemKind(item.kind)}, {"value", item.value}});
    // Asked before the sheet is handed on, so it tells whether the host was there at the time of
    // the call. The sheet goes to the wrapped presenter either way.
    const bool shown = inner_->host(on).has_value();
    out_.emit({{"port", "presenter"}, {"call", "share"}, {"host", hostName(on)}, {"items", items}, {"shown", shown}});
    inner_->presentShareSheet(on, std::move(sheet), animated);
}

void ReportingPresenter::presentAlert(platform::PresentationHost on, platform::Alert alert, bool animated) {
    json line = {{"port", "presenter"}, {"call", "alert"}, {"host", hostName(on)}};
    // Adds the alert's keys beside port, call and host; update overwrites equal keys, so
    // describeAlert must not use those three names or "shown".
    line.update(describeAlert(alert));
    line["shown"] = inner_->host(on).has_value();
    out_.emit(line);
    // The alert is moved only now, after its description has been read from it.
    inner_->presentAlert(on, std::move(alert), animated);
}

void ReportingPresenter::presentInAppBrowser(platform::PresentationHost on, const std::string& url, bool animated) {
    out_.emit({{"port", "presenter"}, {"call", "inAppBrowser"}, {"host", hostName(on)}, {"url", url}});
    inner_->presentInAppBrowser(on, url, animated);
}

void ReportingPasteboard::setString(const std::string& text) {
    out_.emit({{"port", "pasteboard"}, {"call", "set"}, {"text", text}});
    inner_->setString(text);
}

void ReportingSystemServices::openUrl(const std::string& url) {
    out_.emit({{"port", "system"}, {"call", "openExternal"}, {"url", url}});
    inner_->openUrl(url);
}

void ReportingSystemServices::setIdleTimerDisabled(bool disabled) {
    out_.emit({{"port", "system"}, {"call", "idleTimer"}, {"disabled", disabled}});
    inner_->setIdleTimerDisabled(disabled);
}

std::string trackingStatusName(platform::TrackingAuthorizationStatus status) {
    switch (status) {
        case platform::TrackingAuthorizationStatus::notDetermined: return "notDetermined";
        case platform::TrackingAuthorizationStatus::restricted: return "restricted";
        case platform::TrackingAuthorizationStatus::denied: return "denied";
        case platform::TrackingAuthorizationStatus::authorized: return "authorized";
    }
    // A value outside the enumerators shares the name of notDetermined, and so reads back as that
    // status.
    return "notDetermined";
}

std::optional<platform::TrackingAuthorizationStatus> trackingStatusFromName(const std::string& name) {
    using S = platform::TrackingAuthorizationStatus;
    // Searches through trackingStatusName, so both directions share one spelling: "denied" fails
    // on the first two and matches the third. A new status must be added to this list as well, or
    // its name gives nullopt.
    for (S s : {S::notDetermined, S::restricted, S::denied, S::authorized})
        if (trackingStatusName(s) == name) return s;
    return std::nullopt;
}

void ReportingTrackingConsent::requestAuthorization(
    std::function<void(platform::TrackingAuthorizationStatus)> completion) {
    // Read before the request, which may change the status. A status already denied prints prompt
    // false, and the request is still passed on.
    const bool prompts = inner_->authorizationStatus() == platform::TrackingAuthorizationStatus::notDetermined;
    out_.emit({{"port", "tracking"}, {"call", "request"}, {"prompt", prompts}});
    inner_->requestAuthorization(std::move(completion));
}

void ReportingReviewPrompt::requestReview(const platform::Scene& scene) {
    out_.emit({{"port", "review"}, {"call", "request"}, {"scene", scene.identifier}});
    inner_->requestReview(scene);
}

void ReportingCapturePermission::requestRecordPermission(std::function<void(bool)> completion) {
    // The line marks the request only; the user's answer goes straight to the completion. Camera
    // requests below print the same line with another device.
    out_.emit({{"port", "capture"}, {"call", "request"}, {"device", "microphone"}});
    inner_->requestRecordPermission(std::move(completion));
}

void ReportingCapturePermission::requestVideoAccess(std::function<void(bool)> completion) {
    out_.emit({{"port", "capture"}, {"call", "request"}, {"device", "camera"}});
    inner_->requestVideoAccess(std::move(completion));
}

namespace {

// Prints each call, then hands it to the double's manager.
class ReportingLocationManager final : public platform::LocationManager {
public:
    ReportingLocationManager(SimOutput& out, std::shared_ptr<platform::LocationManager> inner)
        : out_(out), inner_(std::move(inner)) {}
    // The wrapped manager gets the delegate itself, so what it reports to the delegate does not
    // pass through this class.
    void setDelegate(std::weak_ptr<platform::LocationManagerDelegate> delegate) override {
        inner_->setDelegate(std::move(delegate));
    }
    void requestWhenInUseAuthorization() override {
        out_.emit({{"port", "location"}, {"call", "requestAuthorization"}});
        inner_->requestWhenInUseAuthorization();
    }
    void startUpdatingLocation() override {
        out_.emit({{"port", "location"}, {"call", "startUpdating"}});
        inner_->startUpdatingLocation();
    }
    void stopUpdatingLocation() override {
        out_.emit({{"port", "location"}, {"call", "stopUpdating"}});
        inner_->stopUpdatingLocation();
    }

private:
    // Held by reference, so the output must outlive every manager made with it.
    SimOutput& out_;
    std::shared_ptr<platform::LocationManager> inner_;
};

}  // namespace

std::shared_ptr<platform::LocationManager> ReportingLocationServices::makeLocationManager() {
    // Each call wraps a newly requested manager, and all of them print to the same output.
    return std::make_shared<ReportingLocationManager>(out_, inner_->makeLocationManager());
}

// Prints the page's URL, or null when the view has none, and sends nothing to a printer.
void ReportingPrinting::printWebView(platform::WebViewPort& webView, bool) {
    const auto url = webView.url();
    out_.emit({{"port", "printing"}, {"call", "print"}, {"url", url ? json(*url) : json()}});
}

std::optional<platform::LocationAuthorizationStatus> locationStatusFromName(const std::string& name) {
    using S = platform::LocationAuthorizationStatus;
    // The match is exact and case-sensitive. Plain "authorized", a valid tracking name, gives
    // nullopt here, because location has two separate authorized statuses.
    if (name == "notDetermined") return S::notDetermined;
    if (name == "restricted") return S::restricted;
    if (name == "denied") return S::denied;
    if (name == "authorizedAlways") return S::authorizedAlways;
    if (name == "authorizedWhenInUse") return S::authorizedWhenInUse;
    return std::nullopt;
}

}  // namespace twk::sim
