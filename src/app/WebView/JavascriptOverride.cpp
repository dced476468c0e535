/*
 * Answers the page's geolocation and print calls with the platform's services. The injected script
 * keeps the page's listeners and posts a message for each one added or removed; the handler here
 * mirrors them in listenersCount, which decides when position updates stop. Services state and
 * permission then choose between an error, a permission request and starting updates. Positions
 * and errors return as script calls through evaluate, which reaches a page only after setWebView
 * has stored the web view.
 */
#include "WebView/JavascriptOverride.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::app {

using platform::LocationAuthorizationStatus;

// didReceiveScriptMessage tests the status with these three predicates in the order denied,
// undecided, granted; a status that none of them matches gets no answer.
bool authorizationStatusNeedRequest(LocationAuthorizationStatus status) {
    return status == LocationAuthorizationStatus::notDetermined;
}

bool authorizationStatusIsGranted(LocationAuthorizationStatus status) {
    return status == LocationAuthorizationStatus::authorizedAlways ||
           status == LocationAuthorizationStatus::authorizedWhenInUse;
}

bool authorizationStatusIsDenied(LocationAuthorizationStatus status) {
    return status == LocationAuthorizationStatus::restricted || status == LocationAuthorizationStatus::denied;
}

std::string formatLocationNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits and the decimal exponent, from the scientific form.
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double:
    // 51.5 becomes "5.15e+01", which splits below into digits "515" and exponent 1.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const auto e = scientific.find('e');
    std::string mantissa = scientific.substr(0, e);
    const int exponent = std::stoi(scientific.substr(e + 1));
    const bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;

    std::string out = negative ? "-" : "";
    // Plain notation covers exponents -4 to 15. Outside it, 0.00001 gives "1e-05" and 1.5e16 gives
    // "1.5e+16".
    if (exponent < -4 || exponent >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        const int magnitude = std::abs(exponent);
        out += exponent < 0 ? "e-" : "e+";
        // The exponent has at least two digits, so 5 is written "05".
        if (magnitude < 10) out += "0";
        out += std::to_string(magnitude);
        return out;
    }
    if (exponent < 0) {
        // 0.00123 has digits "123" and exponent -3: two zeros follow the point before the digits.
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        return out;
    }
    // Count of digits before the point. For 51.5 it is 2, which cuts "515" into "51" and "5"; for
    // 1200 it is 4, so digits "12" are padded to "1200" and get ".0".
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
        out += digits + std::string(whole - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
    return out;
}

std::string formatLocationDate(double secondsSince1970) {
    // Rounds down rather than towards zero, so a time before 1970 falls in the right second: -0.5
    // becomes -1, which is 23:59:59 on 31 December 1969.
    const auto seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[64];
    // The offset can be a fixed "+0000" because gmtime_r fills the fields in UTC. The page's
    // script parses this text with Date and uses the current time if that fails.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return buffer;
}

// Code 2 is POSITION_UNAVAILABLE in the error object the script builds.
std::string locationServicesDisabledScript() {
    return "navigator.geolocation.helper.error(2, 'Location services disabled');";
}

// Code 1 is PERMISSION_DENIED in the error object the script builds.
std::string locationPermissionDeniedScript() {
    return "navigator.geolocation.helper.error(1, 'App does not have location permission');";
}

std::string locationFailedScript(const std::string& localizedDescription) {
    // The description comes from outside the app: escaped, so that no text can
    // end the string literal and run as script.
    return "navigator.geolocation.helper.error(2, 'Failed to get position (" + core::escaped(localizedDescription) +
           ")');";
}

std::string locationSuccessScript(const platform::Location& l) {
    std::string script = "navigator.geolocation.helper.success('" + formatLocationDate(l.timestamp) + "'";
    // The order must match the parameters of helper.success, which takes them by position:
    // horizontalAccuracy arrives as accuracy, verticalAccuracy as altitudeAccuracy and course as
    // heading. A negative course or speed is passed on as it is, and the script turns it into
    // null.
    for (double value :
         {l.latitude, l.longitude, l.altitude, l.horizontalAccuracy, l.verticalAccuracy, l.course, l.speed})
        script += ", " + formatLocationNumber(value);
    return script + ");";
}

std::shared_ptr<JavascriptOverride> JavascriptOverride::make() {
    // The constructor is private, so make_shared cannot reach it. The shared pointer has to exist
    // before the object can be handed over as delegate, and setWebView's shared_from_this relies
    // on it too.
    auto object = std::shared_ptr<JavascriptOverride>(new JavascriptOverride());
    object->locationManager = platform::services().location->makeLocationManager();
    if (object->locationManager) object->locationManager->setDelegate(object);
    return object;
}

void JavascriptOverride::setWebView(std::shared_ptr<platform::WebViewPort> webView) {
    if (!webView) return;
    auto self = shared_from_this();
    // The configuration must already carry a user content controller, as it is dereferenced
    // unchecked.
    auto& controller = *webView->configuration().userContentController;
    for (const char* name : {kLocationListenerAdded, kLocationListenerRemoved, kPrintListener})
        controller.add(self, name);
    webView_ = webView;
}

// The script holds the page's half of the protocol. Each listener gets a random id from 1 to 1000,
// drawn again while taken; the search ends once 1000 listeners exist, since no id is free then. A
// success reaches every listener and then clears the one-time ones, while an error clears all,
// watches included. Clearing goes through clearWatch, which posts a removal for each, so
// listenersCount follows. Sharing posts to tarnwickInterface, which is not among the names
// registered here, and its promise resolves without waiting for a result.
std::string JavascriptOverride::getJavaScripToEvaluate() const {
    return R"JS((function () {
  if (!navigator.geolocation) {
    Object.defineProperty(navigator, "geolocation", { value: {}, configurable: true });
  }
  navigator.geolocation.helper = {
    listeners: {},
    noop: function () {},
    id: function () {
      var id;
      do {
        id = Math.floor(Math.random() * 1000) + 1;
      } while (this.listeners[id] !== undefined && Object.keys(this.listeners).length < 1000);
      return id;
    },
    clear: function (isError) {
      for (var id in this.listeners) {
        if (isError || this.listeners[id].onetime) {
          navigator.geolocation.clearWatch(id);
        }
      }
    },
    success: function (timestamp, latitude, longitude, altitude, accuracy, altitudeAccuracy, heading, speed) {
      var time = new Date(timestamp).getTime();
      var position = {
        timestamp: isNaN(time) ? new Date().getTime() : time,
        coords: {
          latitude: latitude,
          longitude: longitude,
          altitude: altitude,
          accuracy: accuracy,
          altitudeAccuracy: altitudeAccuracy,
          heading: heading > 0 ? heading : null,
          speed: speed > 0 ? speed : null
        }
      };
      for (var id in this.listeners) {
        this.listeners[id].success(position);
      }
      this.clear(false);
    },
    error: function (code, message) {
      var error = {
        PERMISSION_DENIED: 1,
        POSITION_UNAVAILABLE: 2,
        TIMEOUT: 3,
        code: code,
        message: message
      };
      for (var id in this.listeners) {
        this.listeners[id].error(error);
      }
      this.clear(true);
    }
  };
  navigator.geolocation.getCurrentPosition = function (success, error, options) {
    var helper = navigator.geolocation.helper;
    var id = helper.id();
    helper.listeners[id] = { onetime: true, success: success || helper.noop, error: error || helper.noop };
    window.webkit.messageHandlers.locationListenerAdded.postMessage("");
  };
  navigator.geolocation.watchPosition = function (success, error, options) {
    var helper = navigator.geolocation.helper;
    var id = helper.id();
    helper.listeners[id] = { onetime: false, success: success || helper.noop, error: error || helper.noop };
    window.webkit.messageHandlers.locationListenerAdded.postMessage("");
    return id;
  };
  navigator.geolocation.clearWatch = function (id) {
    var helper = navigator.geolocation.helper;
    if (helper.listeners[id]) {
      delete helper.listeners[id];
      window.webkit.messageHandlers.locationListenerRemoved.postMessage("");
    }
  };
  window.print = function () {
    window.webkit.messageHandlers.printListener.postMessage("print");
  };
  window.navigator.share = function (obj) {
    return new Promise(function (resolve) {
      window.webkit.messageHandlers.tarnwickInterface.postMessage({
        action: "share",
        url: obj.url,
        type: obj.type,
        text: obj.text
      });
      resolve();
    });
  };
})();)JS";
}

void JavascriptOverride::didCommitNavigation(platform::WebViewPort& committed) {
    auto main = webView_.lock();
    // Commits in other web views, such as pop-ups, must not reset the main page's count, so the
    // web views are compared by identity. With no listeners there is nothing to stop.
    if (!main || main.get() != &committed || listenersCount == 0) return;
    listenersCount = 0;
    if (locationManager) locationManager->stopUpdatingLocation();
}

void JavascriptOverride::didReceiveScriptMessage(const platform::ScriptMessage& message) {
    if (message.name != kLocationListenerAdded && message.name != kLocationListenerRemoved &&
        message.name != kPrintListener)
        return;
    // The overrides answer the main frame, and frames of the main document's own
    // origin; a frame of another origin may not start position updates or print.
    if (!platform::isFromMainFrameOrSameOrigin(message)) {
        // Once a spell: an ad (or a window it opened) may print in a loop.
        const std::string line = message.name + ": dropped a message from a frame of another origin";
        platform::logOncePerSpell(line, line);
        return;
    }
    if (message.name == kLocationListenerAdded) {
        // Counted before the checks, because an error answer makes the script post removals. One
        // refused getCurrentPosition goes from 0 to 1 here and back to 0 when its removal arrives.
        // While a permission request is open, the count also tells the authorisation callback that
        // someone is waiting.
        ++listenersCount;
        if (!locationServicesIsEnabled()) return onLocationServicesIsDisabled();
        const auto status = currentStatus();
        if (authorizationStatusIsDenied(status)) onAuthorizationStatusIsDenied();
        else if (authorizationStatusNeedRequest(status)) onAuthorizationStatusNeedRequest();
        else if (authorizationStatusIsGranted(status)) onAuthorizationStatusIsGranted();
    } else if (message.name == kLocationListenerRemoved) {
        // A removal the count never saw (a listener of a page before the last
        // reset) leaves it at 0.
        if (listenersCount > 0) --listenersCount;
        // Stops updates only when the last listener has gone; a watch that is still open keeps
        // them running after a one-time request ends.
        if (listenersCount == 0 && locationManager) locationManager->stopUpdatingLocation();
    } else {
        // Only kPrintListener is left here, as the first check turned away all other names.
        printCurrentPage();
    }
}

// Completes a listener that was waiting for the user's decision. Changes with no listener are
// ignored, so a grant alone never starts updates, and an undecided status does not ask again.
void JavascriptOverride::locationManagerDidChangeAuthorization(LocationAuthorizationStatus status) {
    if (listenersCount <= 0) return;
    if (authorizationStatusIsDenied(status)) onAuthorizationStatusIsDenied();
    else if (authorizationStatusIsGranted(status)) onAuthorizationStatusIsGranted();
}

void JavascriptOverride::locationManagerDidUpdateLocations(const std::vector<platform::Location>& locations) {
    if (locations.empty()) return;
    // Only the last position of the batch is sent; the script passes it to every listener.
    evaluate(locationSuccessScript(locations.back()));
}

// A failure also ends watches: the script clears all its listeners on an error, and their removals
// bring the count to 0 and stop the updates.
void JavascriptOverride::locationManagerDidFailWithError(const platform::LocationError& error) {
    evaluate(locationFailedScript(error.localizedDescription));
}

bool JavascriptOverride::locationServicesIsEnabled() const {
    return platform::services().location->locationServicesEnabled();
}

platform::LocationAuthorizationStatus JavascriptOverride::currentStatus() const {
    return platform::services().location->authorizationStatus();
}

void JavascriptOverride::onLocationServicesIsDisabled() { evaluate(locationServicesDisabledScript()); }

void JavascriptOverride::onAuthorizationStatusIsDenied() { evaluate(locationPermissionDeniedScript()); }

// Nothing is sent to the page yet; the answer follows when locationManagerDidChangeAuthorization
// reports the decision.
void JavascriptOverride::onAuthorizationStatusNeedRequest() {
    if (locationManager) locationManager->requestWhenInUseAuthorization();
}

void JavascriptOverride::onAuthorizationStatusIsGranted() {
    if (locationManager) locationManager->startUpdatingLocation();
}

void JavascriptOverride::printCurrentPage() {
    auto target = webView_.lock();
    // The core's web view stands in when the one given to setWebView is gone or was never set.
    if (!target) target = core::TarnwickCore::webView;
    if (!target) return;
    platform::services().printing->printWebView(*target, true);
}

void JavascriptOverride::evaluate(const std::string& script) {
    // An answer that arrives after the web view has gone is dropped.
    if (auto webView = webView_.lock()) webView->evaluateJavaScript(script);
}

}  // namespace twk::app
