/*
 * Connects system events to the core and decides where links from outside may go. Push payloads
 * are read into plain records whose missing parts are empty, and an answered notification is
 * published to the core, stored, and then acted upon. Opened URLs reach the core through the
 * delegate, while routeOutsideUrl sends a link to the scheme handler, the system opener or the web
 * view. Core state is written before the matching event is announced, so that listeners find it
 * there.
 */
#include "AppDelegate.h"

#include "AppServices.h"
#include "AppShortcuts.h"
#include "TwkSchemeHandler.h"
#include "WebView/MainWebView.h"
#include "WebView/WebViewNavigationHandler.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/WebNavigation.h"
#include "platform/values/Url.h"

namespace twk::app {

using core::TarnwickConfig;
using core::TarnwickCore;
using Event = TarnwickCore::ApplicationDelegatesEvent;

namespace {

// The text under `key` of `object`, or empty when it is missing or not a text.
std::string textAt(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The text under `inner` of the dictionary under `outer`.
std::string nestedText(const nlohmann::json& object, const char* outer, const char* inner) {
    if (!object.is_object()) return {};
    const auto it = object.find(outer);
    // The outer value may be of any type, since textAt checks for an object itself.
    return it != object.end() ? textAt(*it, inner) : std::string();
}

// Decided by the scheme alone: the sender's text goes on as it is, also what a
// strict URL parser refuses ("?subject=50%off"), and the system opener
// refuses what no address holds.
bool isPhoneMailOrMessageLink(const std::string& url) {
    const std::string scheme = platform::absoluteUrlScheme(url).value_or("");
    return scheme == "tel" || scheme == "mailto" || scheme == "sms";
}

}  // namespace

// Portrait gives 2 alone, without the upside-down bit 4. An absent or unlisted orientation ends in
// the final return, 30, so an unknown setting does not lock the screen.
unsigned getDefaultScreenOrientation(std::optional<core::OrientationType> orientation) {
    switch (orientation.value_or(core::OrientationType::all)) {
        case core::OrientationType::portrait: return InterfaceOrientationMask::portrait;
        case core::OrientationType::landscape: return InterfaceOrientationMask::landscape;
        case core::OrientationType::all:
        case core::OrientationType::unlisted: break;
    }
    return InterfaceOrientationMask::all;
}

NotificationPayload readNotificationPayload(const nlohmann::json& userInfo) {
    NotificationPayload payload;
    // Each fallback is taken when the first text is empty, not just when it is missing: a
    // "deepLink" of "" with "custom"."u" set to "shop" gives "shop".
    payload.imageUrl = nestedText(userInfo, "fcm_options", "image");
    if (payload.imageUrl.empty()) payload.imageUrl = nestedText(userInfo, "att", "id");
    payload.deepLink = textAt(userInfo, "deepLink");
    if (payload.deepLink.empty()) payload.deepLink = nestedText(userInfo, "custom", "u");
    if (userInfo.is_object())
        if (const auto it = userInfo.find("fromMurmel"); it != userInfo.end() && it->is_boolean())
            payload.fromMurmel = it->get<bool>();
    return payload;
}

platform::NotificationContent notificationContentFromPayload(const nlohmann::json& payload, std::string identifier) {
    platform::NotificationContent content;
    content.identifier = std::move(identifier);
    // A payload that is not an object becomes an empty one, so the lookups below work on an object
    // and the content has empty texts.
    content.userInfo = payload.is_object() ? payload : nlohmann::json::object();
    // Points into content.userInfo, so that must not be replaced while the pointer is in use.
    const nlohmann::json* alert = nullptr;
    if (const auto aps = content.userInfo.find("aps"); aps != content.userInfo.end() && aps->is_object())
        if (const auto it = aps->find("alert"); it != aps->end()) alert = &*it;
    if (alert && alert->is_string()) {
        content.body = alert->get<std::string>();
    } else if (alert && alert->is_object()) {
        // An alert object is the sole source here: if it has a body but no title, the title stays
        // empty even when the payload has its own "title".
        content.title = textAt(*alert, "title");
        content.body = textAt(*alert, "body");
    } else {
        // Reached when the alert is missing or is neither a text nor an object, such as a number
        // or null.
        content.title = textAt(content.userInfo, "title");
        content.body = textAt(content.userInfo, "body");
    }
    return content;
}

// The prefix counts only at the very start and in the same letter case. With the scheme "myapp",
// "myapp.tel:123" gives "tel:123", and "myapp." alone gives an empty text, which is still a value
// and not none.
std::optional<std::string> removingCustomScheme(const std::string& url) {
    const auto& config = TarnwickConfig::sharedConfig;
    if (!config || !config->customUrlScheme || config->customUrlScheme->empty()) return std::nullopt;
    // The app's marker is the link's scheme: the same letters inside a host
    // or a query ("https://www.myapp.org/") are part of an ordinary link.
    const std::string prefix = *config->customUrlScheme + ".";
    if (!url.starts_with(prefix)) return std::nullopt;
    return url.substr(prefix.size());
}

void routeOutsideUrl(const std::string& url, const std::function<void(const std::string&)>& load) {
    // The routes the main web view's navigation policy gives these links, taken
    // here so that nothing but a web page is ever loaded from outside.
    if (url.starts_with("twk://")) return TwkSchemeHandler::shared().handleTwkScheme(url);
    const auto rest = removingCustomScheme(url);
    // Refers to either text without copying it, so rest has to live until the end of the function.
    const std::string& target = rest ? *rest : url;
    // A phone number, an address or a message from a push, an inbox row, a
    // quick action or another program goes to the system's phone, mail and
    // messages, as the same link in the page does.
    if (isPhoneMailOrMessageLink(target)) return openUrlInSystem(target);
    if (acceptsOpenedUrl(target)) load(target);
}

// Repeats the tests of routeOutsideUrl in the same order without acting on them. A change to one
// must be made in the other, or the reason given will not fit what happens to the link.
std::optional<std::string> outsideUrlRefusal(const std::string& url) {
    if (url.starts_with("twk://")) return TwkSchemeHandler::shared().refusal(url);
    const auto rest = removingCustomScheme(url);
    const std::string& target = rest ? *rest : url;
    if (isPhoneMailOrMessageLink(target)) return std::nullopt;
    return openedUrlRefusal(target);
}

void AppDelegate::requestNotificationAuthorizationIfConfigured() {
    const auto& config = TarnwickConfig::sharedConfig;
    // An absent opt-out setting counts as false, so a configured id alone is enough to ask.
    if (!config || config->oneSignalId.value_or("").empty() || config->onesignalNotificationOptInOptOut.value_or(false))
        return;
    platform::services().userNotifications->requestAuthorization(kAuthorizationOptions,
                                                                 [](bool, std::optional<std::string>) {});
}

void AppDelegate::becomeNotificationDelegate() {
    // The centre is handed a weak pointer, which is empty unless a shared_ptr already owns this
    // object; call this after construction, not from the constructor.
    platform::services().userNotifications->setDelegate(weak_from_this());
}

void AppDelegate::registerForRemoteNotifications() {
    if (registered_) return;
    // Set before the request goes out and not cleared on failure, so a later call does not try
    // again.
    registered_ = true;
    // The answer may come after the delegate is gone; a weak pointer lets the callbacks do nothing
    // then, and does not keep the delegate alive.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    platform::services().remoteNotifications->registerForRemoteNotifications(
        [weak](const std::vector<std::uint8_t>& token) {
            if (auto self = weak.lock()) self->didRegisterForRemoteNotifications(token);
        },
        [weak](const std::string&) {
            if (auto self = weak.lock()) self->didFailToRegisterForRemoteNotifications();
        });
}

void AppDelegate::didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& token) {
    // Stored before the event, which carries no token itself; listeners read it from here.
    TarnwickCore::deviceToken = token;
    TarnwickCore::notifyApplicationDelegates(Event::applicationDidRegisterForRemoteNotificationsWithDeviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotifications() {
    TarnwickCore::notifyApplicationDelegates(Event::applicationDidFailToRegisterForRemoteNotificationsWithError);
}

void AppDelegate::applicationDidBecomeActive() {
    TarnwickCore::notifyApplicationDelegates(Event::applicationDidBecomeActive);
}

unsigned AppDelegate::willPresent(const platform::NotificationContent&) { return kForegroundPresentationOptions; }

void AppDelegate::didReceive(const platform::NotificationResponse& response) {
    const auto& content = response.content;
    const NotificationPayload payload = readNotificationPayload(content.userInfo);
    // Replaces the previous answer and must come before the event, which does not carry the
    // response.
    TarnwickCore::unNotificationResponse = nlohmann::json{{"actionIdentifier", response.actionIdentifier},
                                                          {"identifier", content.identifier},
                                                          {"title", content.title},
                                                          {"body", content.body},
                                                          {"userInfo", content.userInfo}};
    TarnwickCore::notifyApplicationDelegates(Event::userNotificationCenter);
    // Every answer is kept, whatever the action.
    if (storeNotification_) storeNotification_({content.title, content.body, payload.imageUrl, payload.deepLink});
    const std::string& action = response.actionIdentifier;
    if (action == platform::kNotificationDismissAction) {
        platform::log("Dismiss Action");
    } else if (action == platform::kNotificationDefaultAction) {
        // Of the actions handled here, this is the only one that opens the link. With fromMurmel
        // true the answer is still published and stored, but the link is not opened from here.
        if (!payload.deepLink.empty() && !payload.fromMurmel) TarnwickCore::notifyOpenUrl(payload.deepLink);
        platform::log("Open Action");
    } else if (action == "Snooze" || action == "Delete") {
        platform::log(action);
    } else {
        platform::log("default");
    }
}

bool AppDelegate::open(const std::string& url) {
    if (auto rest = removingCustomScheme(url)) TarnwickCore::notifyOpenUrl(*rest);
    return true;
}

bool AppDelegate::continueUserActivity(const std::optional<std::string>& webpageUrl) {
    if (webpageUrl) TarnwickCore::notifyOpenUrl(*webpageUrl);
    return true;
}

bool AppDelegate::deliverOpenedUrl(const std::string& url) {
    // Tested first, so a prefixed link does not depend on the web address test. The whole URL is
    // passed because open removes the prefix itself; passing the remainder would make open find no
    // prefix and drop it.
    if (removingCustomScheme(url)) return open(url);
    // A web page as the sender wrote it, also what a strict parser refuses.
    if (platform::isWebAddressText(url)) return continueUserActivity(url);
    return false;
}

unsigned AppDelegate::supportedInterfaceOrientations() {
    const auto& config = TarnwickConfig::sharedConfig;
    auto& orientationLock = appServices().orientationLock;
    // Computed again at each call, so a changed configuration takes effect at the next question.
    // Without a configuration the lock becomes 30.
    orientationLock = getDefaultScreenOrientation(config ? config->orientationType : std::nullopt);
    return orientationLock;
}

bool AppDelegate::performActionFor(const platform::ShortcutItem& item) { return handleShortCutItem(item); }

}  // namespace twk::app
