#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RawValue.h"
#include "core/TarnwickConfigData.h"
#include "platform/WebView.h"

namespace twk::core {

// Names of the notifications the core posts or declares, all on the
// platform's notification centre.
namespace NotificationNames {
// A URL to open in the main web view; user info {"openUrl": text}.
inline constexpr const char* openUrl = "openUrl";
// An application event for the add-on modules; user info {"event": raw text}.
inline constexpr const char* applicationDelegates = "applicationDelegates";
// A page action the app does not know; user info is the whole message body.
inline constexpr const char* tarnwickInterface = "tarnwickInterface";
// Posted from outside when a banner ad is ready; nothing in the app posts it.
inline constexpr const char* displayBannerAd = "displayBannerAd";
// Posted from outside when the banner's dismiss button may show.
inline constexpr const char* showBannerDismissBtn = "showBannerDismissBtn";
// Every write of `TarnwickCore::setHttpAuthenticationComplete`; user info {"value": Bool}.
inline constexpr const char* httpAuthenticationCompleteChanged = "httpAuthenticationCompleteChanged";
// A calendar link handed to the core; user info {"url": text}.
inline constexpr const char* webviewNavigation = "webviewNavigation";
}  // namespace NotificationNames

// The page function that receives replies: sendDataToWebView evaluates
// `window.tarnwickReceive && window.tarnwickReceive(<reply as JSON>)`.
inline constexpr std::string_view kPageReplyFunction = "tarnwickReceive";

// Where a page message came from: the posting frame as the web engine reported
// it, the web view whose page posted it, and that web view's URL and document
// (WebViewPort::documentNumber) at the time.
struct JSInterfaceCaller {
    platform::FrameInfo frame{};
    std::weak_ptr<platform::WebViewPort> webView{};
    std::optional<std::string> pageUrl{};
    std::uint64_t document = 0;
};

// The core framework: the process-wide state the app hands around (main web
// view, host view controller, launch data, the two flags), the page replies
// and the notifications for the add-on modules. Statics are read and written
// on the main thread; the two flags are atomics and `sendDataToWebView` may be
// called from any thread.
class TarnwickCore {
public:
    enum class ApplicationDelegatesEvent {
        applicationDidFinishLaunchingWithOptions,
        applicationDidRegisterForRemoteNotificationsWithDeviceToken,
        applicationDidFailToRegisterForRemoteNotificationsWithError,
        applicationDidBecomeActive,
        userNotificationCenter,
    };

    // The downloads-screen settings of the configuration record.
    using DownloadFileManager = core::DownloadFileManager;

    // The main web view and the view controller that presents it; absent until
    // the engine builds the main web view.
    inline static std::shared_ptr<platform::WebViewPort> webView;
    inline static std::shared_ptr<void> viewController;

    // Makes the main web view with exactly `configuration` (through the
    // platform's web view factory) and keeps it and `viewController` in the two
    // statics above. None, and the statics untouched, when the factory makes
    // none (the factory's stand-in never does).
    static std::shared_ptr<platform::WebViewPort> getWebView(std::shared_ptr<void> viewController,
                                                             const platform::WebViewConfiguration& configuration);

    // Launch data, each stored by the application delegate before it reports
    // the event that goes with it.
    inline static std::shared_ptr<void> application;
    inline static std::optional<nlohmann::json> launchOptions;
    inline static std::optional<std::vector<std::uint8_t>> deviceToken;
    inline static std::optional<nlohmann::json> unNotificationResponse;

    // The URL of the last notifyOpenUrl, kept so that one handed over during
    // launch is not lost.
    inline static std::optional<std::string> openUrl;

    // The banner of an outside ad service, when one supplies it.
    inline static std::shared_ptr<void> bannerAdView;

    // True at launch; the page's first-call query reads and clears it.
    inline static std::atomic<bool> funFirstCallWhenAppStarted{true};

    // True at launch and whenever no HTTP login is pending. Every write posts
    // NotificationNames::httpAuthenticationCompleteChanged (the splash waits on it).
    static bool httpAuthenticationComplete();
    static void setHttpAuthenticationComplete(bool complete);

    // Delivers `data` to the main web view's page: hops to the main queue and
    // evaluates `window.tarnwickReceive && window.tarnwickReceive(<json>)` there.
    // Callable from any thread. An absent value travels as JSON null. Without a
    // main web view the reply is dropped with one console line.
    static void sendDataToWebView(const nlohmann::json& data);

    // Posts NotificationNames::tarnwickInterface with `data` as user info, synchronously.
    static void notifyJSInterfaceCall(const nlohmann::json& data);
    // The same, for a message the script bridge took from `sender` in the page
    // of `webView`: while the observers run, jsInterfaceSender() names that
    // frame and jsInterfaceCaller() the whole caller.
    static void notifyJSInterfaceCall(const nlohmann::json& data, const platform::FrameInfo& sender,
                                      const std::weak_ptr<platform::WebViewPort>& webView = {});
    // The frame that posted the page message being delivered now, as the web
    // engine reported it; absent outside a delivery or when the poster named none.
    static std::optional<platform::FrameInfo> jsInterfaceSender();
    // The caller of the delivery under way, as above.
    static std::optional<JSInterfaceCaller> jsInterfaceCaller();
    // Delivers `data` to the page that asked, never to whatever page is shown
    // by the time the answer is ready: the reply runs in the main frame of the
    // caller's web view, only while that web view still shows the document
    // that asked (the page may have changed its own address meanwhile, with a
    // fragment or the history API; any other page is another document), and
    // the script itself checks the document's origin before it calls the page
    // (a new document may commit between this check and the script's run).
    // Otherwise the reply is dropped with one console line. Callable from any
    // thread.
    static void sendDataToCaller(const nlohmann::json& data, const JSInterfaceCaller& caller);
    // Keeps `openUrl` in TarnwickCore::openUrl, then posts NotificationNames::openUrl.
    static void notifyOpenUrl(const std::string& openUrl);
    // A calendar link: posts NotificationNames::webviewNavigation and logs one line.
    static void notifyWebviewNavigation(const std::string& url);
    // Posts NotificationNames::applicationDelegates, synchronously, so a module
    // that reads the launch data above sees the values just stored.
    static void notifyApplicationDelegates(ApplicationDelegatesEvent event);

    // JSON text of `json`: compact unless pretty-printed (two-blank indent).
    // Never throws: invalid UTF-8 in texts becomes U+FFFD.
    static std::string stringify(const nlohmann::json& json, bool prettyPrinted);

    // The script that sendDataToWebView evaluates for `data`.
    static std::string replyScript(const nlohmann::json& data);
    // The script that sendDataToCaller evaluates: replyScript(data), run only
    // when the document's origin serialises as `origin`.
    static std::string callerReplyScript(const nlohmann::json& data, const std::string& origin);

    // Every static back to its launch value (both flags true, everything else
    // absent) and the module registry emptied. Posts nothing.
    static void resetForTesting();

private:
    inline static std::atomic<bool> httpAuthenticationComplete_{true};
};

template <>
struct EnumCases<TarnwickCore::ApplicationDelegatesEvent> {
    using E = TarnwickCore::ApplicationDelegatesEvent;
    static constexpr EnumTable<E, 5> values{
        {{E::applicationDidFinishLaunchingWithOptions, "applicationDidFinishLaunchingWithOptions"},
         {E::applicationDidRegisterForRemoteNotificationsWithDeviceToken,
          "applicationDidRegisterForRemoteNotificationsWithDeviceToken"},
         {E::applicationDidFailToRegisterForRemoteNotificationsWithError,
          "applicationDidFailToRegisterForRemoteNotificationsWithError"},
         {E::applicationDidBecomeActive, "applicationDidBecomeActive"},
         {E::userNotificationCenter, "userNotificationCenter"}}};
};

// `text` made safe inside a single- or double-quoted script string: escapes
// the backslash, both quotes, line breaks, NUL and every other control
// character, U+2028 and U+2029, and "</" (so "</script>" cannot close an
// enclosing script element). Other bytes pass unchanged.
std::string escaped(std::string_view text);

// `json` as JSON text that can stand as an expression inside a script:
// compact JSON with U+2028, U+2029 and "</" escaped.
std::string jsonForScript(const nlohmann::json& json);

}  // namespace twk::core
