#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace twk::platform {

// Requests, origins, frames and navigation actions: the values a web view
// hands its navigation delegate.

enum class CachePolicy { useProtocolCachePolicy, reloadIgnoringLocalCacheData, returnCacheDataElseLoad };

// A request to load. URL texts are absolute texts as the engine writes them.
struct UrlRequest {
    static constexpr double kDefaultTimeout = 60.0;

    std::optional<std::string> url{};
    // The URL of the main document of the frame tree the request loads into.
    std::optional<std::string> mainDocumentUrl{};
    CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;
    double timeoutInterval = kDefaultTimeout;
    std::string httpMethod = "GET";

    friend bool operator==(const UrlRequest&, const UrlRequest&) = default;
};

// A web origin: scheme, host and port (0 when the scheme's default is used).
// An opaque origin (data: documents, sandboxed frames) has an empty protocol.
struct SecurityOrigin {
    std::string protocol{};
    std::string host{};
    int port = 0;
    friend bool operator==(const SecurityOrigin&, const SecurityOrigin&) = default;
};

// The origin of an absolute URL text: scheme and host in lower case, a port
// written as the scheme's default (80, 443) counts as absent. URLs without an
// authority (data:, about:, blob:, ...) have an opaque origin (empty protocol).
SecurityOrigin originOfUrl(std::string_view url);
// Whether `url` is a web page's address as a browser engine has it: http or
// https (any letter case), a host, printable ASCII without blanks, at most
// kMaxAddressBytes. The rest is taken as the site wrote it: the engine keeps
// what a strict URL parser refuses ("50%off", "a%zz", "?x=%", "a|b"), and a
// browser given such a text loads it. The one test for an address shown in a
// browser of the app's own.
bool isWebAddressText(std::string_view url);
// Same origin: both not opaque, and equal scheme, host and effective port.
bool isSameOrigin(const SecurityOrigin& a, const SecurityOrigin& b);
// An origin as a script serialises it: "scheme://host[:port]", "null" when opaque.
std::string originText(const SecurityOrigin& origin);

// The registrable domain of a host given in lower case ("example.co.uk" for
// "www.example.co.uk"), from a list of public suffixes; none when the host
// has none (an IP address, "localhost", a public suffix itself).
using RegistrableDomain = std::function<std::optional<std::string>(const std::string& host)>;
// Whether a request for `url` that a page at `page` (its URL or origin text)
// makes is same-site, as a browser decides it for its SameSite cookies: both
// are http or https, of the same scheme, and their hosts have the same
// registrable domain (a host without one is a site of its own). A page of an
// opaque origin is no site, so nothing is same-site to it.
bool isSameSite(std::string_view url, std::string_view page, const RegistrableDomain& registrable);

// True when a browser would run `url` as script: its scheme is "javascript"
// in any letter case, once the blanks and control characters that a browser
// strips around a URL, and the tabs and line breaks it drops inside, are gone.
bool isJavaScriptUrl(std::string_view url);

// An engine that cannot tell which frame navigates or posts names it by a
// frame that is not the main frame and has an opaque origin: nothing that
// trusts only the page's own frames trusts it.
struct FrameInfo {
    bool isMainFrame = true;
    SecurityOrigin securityOrigin{};
    std::optional<std::string> url{};  // the frame's current document, when known
};

// The frame an engine that cannot tell which frame navigates names (see
// above): not the main frame, an opaque origin, no document known. No frame
// is certain for such a navigation: a frame's, or the page's own script's.
inline bool isUnnamedFrame(const FrameInfo& frame) {
    return !frame.isMainFrame && frame.securityOrigin == SecurityOrigin{} && !frame.url;
}

// Raw values are those of the platform's navigation types.
enum class NavigationType : int {
    linkActivated = 0,
    formSubmitted = 1,
    backForward = 2,
    reload = 3,
    formResubmitted = 4,
    other = -1,
};

struct NavigationAction {
    UrlRequest request{};
    NavigationType navigationType = NavigationType::other;
    // The frame the navigation loads into; absent when it asks for a new window.
    std::optional<FrameInfo> targetFrame{};
    std::optional<FrameInfo> sourceFrame{};
    // Started by the user (a click, a tap, a key) rather than by a script on
    // its own: a script's click on a link is not the user's.
    bool isUserGesture = false;
    // False when the navigation may load in its web view, but goes nowhere
    // else (the system, the in-app browser): frames, or the page's own
    // script, had the app open too many addresses outside lately without the
    // user (the bound is the app's, over every web view).
    bool mayGoOutside = true;
};

enum class NavigationActionPolicy { cancel, allow };

struct WindowFeatures {
    std::optional<double> width{}, height{};
};

}  // namespace twk::platform
