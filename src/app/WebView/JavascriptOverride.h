#pragma once

#include <memory>
#include <string>
#include <vector>

#include "WebView/EngineHooks.h"
#include "platform/LocationServices.h"
#include "platform/WebView.h"

namespace twk::app {

// Names of the script-message handlers the override script posts to, in the
// order they are registered.
inline constexpr const char* kLocationListenerAdded = "locationListenerAdded";
inline constexpr const char* kLocationListenerRemoved = "locationListenerRemoved";
inline constexpr const char* kPrintListener = "printListener";

// Which answer an authorisation status leads to.
bool authorizationStatusNeedRequest(platform::LocationAuthorizationStatus status);
bool authorizationStatusIsGranted(platform::LocationAuthorizationStatus status);
bool authorizationStatusIsDenied(platform::LocationAuthorizationStatus status);

// A number as the position answer writes it: the shortest text that reads
// back as the same double, with ".0" on whole numbers and an exponent below
// 1e-4 and from 1e16 on ("-1.0", "51.5", "1e-05", "1.5e+16"). Values that are
// not finite become the page's own names for them (NaN, Infinity, -Infinity).
std::string formatLocationNumber(double value);
// A time (seconds since 1970) as "2019-12-27 15:46:59 +0000", in UTC, whole seconds.
std::string formatLocationDate(double secondsSince1970);

// The scripts evaluated in the page for each answer.
std::string locationServicesDisabledScript();
std::string locationPermissionDeniedScript();
std::string locationFailedScript(const std::string& localizedDescription);
std::string locationSuccessScript(const platform::Location& location);

// The page overrides of the main web view: an injected script replaces
// navigator.geolocation's three calls, window.print() and navigator.share();
// this object answers the script's messages. Positions come from a location
// manager and go back into the main web view's page as script calls; printing
// opens the print dialog for the main web view; sharing goes to the page-action
// bridge. Main thread only. Make it with `make()`.
class JavascriptOverride : public OverrideScriptProvider,
                           public platform::ScriptMessageHandler,
                           public platform::LocationManagerDelegate,
                           public std::enable_shared_from_this<JavascriptOverride> {
public:
    // A new object with a new location manager whose delegate it is.
    static std::shared_ptr<JavascriptOverride> make();

    // Registers this object as handler of the three names (in order) with the
    // web view's user content controller and keeps the web view (weakly: the
    // controller keeps this object).
    void setWebView(std::shared_ptr<platform::WebViewPort> webView) override;
    std::string getJavaScripToEvaluate() const override;
    // A new document in the main web view: the old page's listeners went with
    // it, so the count starts again from 0 and updates stop.
    void didCommitNavigation(platform::WebViewPort& webView) override;

    void didReceiveScriptMessage(const platform::ScriptMessage& message) override;

    void locationManagerDidChangeAuthorization(platform::LocationAuthorizationStatus status) override;
    void locationManagerDidUpdateLocations(const std::vector<platform::Location>& locations) override;
    void locationManagerDidFailWithError(const platform::LocationError& error) override;

    bool locationServicesIsEnabled() const;
    void onLocationServicesIsDisabled();
    void onAuthorizationStatusIsDenied();
    void onAuthorizationStatusNeedRequest();
    void onAuthorizationStatusIsGranted();
    void printCurrentPage();

    std::shared_ptr<platform::LocationManager> locationManager;
    // Position listeners the current page added and has not removed; never negative.
    int listenersCount = 0;
    std::shared_ptr<platform::WebViewPort> webView() const { return webView_.lock(); }

private:
    JavascriptOverride() = default;
    void evaluate(const std::string& script);
    platform::LocationAuthorizationStatus currentStatus() const;

    std::weak_ptr<platform::WebViewPort> webView_;
};

}  // namespace twk::app
