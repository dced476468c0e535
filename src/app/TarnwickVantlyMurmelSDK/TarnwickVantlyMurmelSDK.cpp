/*
 * Connects the chat client to the app's notification centre. The factory creates the client only
 * when a widget id is configured, then registers the module and subscribes it to two kinds of
 * notice. Interface notices carry an action from the page and become calls on the client;
 * application notices cover notification responses, launch and the device token. An interface
 * notice without a text action is handed to the application handler. The public calls test for the
 * client themselves, because a module made without a widget id has none.
 */
#include "TarnwickVantlyMurmelSDK/TarnwickVantlyMurmelSDK.h"

#include "VantlyMurmel/MurmelViewController.h"
#include "core/TarnwickBridge.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/UserNotifications.h"

namespace twk::app {

using core::TarnwickConfig;
using core::TarnwickCore;

namespace {

// A payload value as text: anything but a text counts as the empty text.
std::string textOf(const nlohmann::json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool chatActive() {
    // Chat has to be switched on explicitly: a missing configuration, section or `active` value
    // counts as off.
    const auto& config = TarnwickConfig::sharedConfig;
    return config && config->murmelData && config->murmelData->active.value_or(false);
}

murmel::VantlyMurmelUser buildUser(const std::string& name, const std::string& email, const std::string& phoneNumber,
                                   const std::string* externalUserId) {
    murmel::VantlyMurmelUser::Builder builder;
    // An empty text leaves its field unset on the builder instead of storing an empty value. The
    // external id is a pointer because `setUser` has none to give and passes null.
    if (!name.empty()) builder.setName(name);
    if (!email.empty()) builder.setEmail(email);
    if (!phoneNumber.empty()) builder.setPhoneNumber(phoneNumber);
    if (externalUserId && !externalUserId->empty()) builder.setExternalUserId(*externalUserId);
    return builder.build();
}

}  // namespace

std::string configuredWidgetId() {
    const auto& config = TarnwickConfig::sharedConfig;
    // Each level is optional and is tested before the next one is read; a gap at any level gives
    // the empty text, which callers treat as "no chat configured".
    if (!config || !config->murmelData || !config->murmelData->data || !config->murmelData->data->widgetId) return {};
    return *config->murmelData->data->widgetId;
}

std::string hexToken(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        // The high half of the byte comes first and both digits are written even for small values:
        // 0xAF gives "AF" and 0x07 gives "07", so the text has exactly two characters per byte.
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

// The widget id is read once here, so a later change of configuration does not reach `clientId_`.
TarnwickVantlyMurmelSDK::TarnwickVantlyMurmelSDK() : clientId_(configuredWidgetId()) {}

std::shared_ptr<TarnwickVantlyMurmelSDK> TarnwickVantlyMurmelSDK::make() {
    std::shared_ptr<TarnwickVantlyMurmelSDK> module(new TarnwickVantlyMurmelSDK());
    // Without a widget id the module is returned with no client, unregistered and unsubscribed, so
    // callers still get a usable pointer.
    if (module->clientId_.empty()) return module;

    // A non-empty `clientId_` was read through `sharedConfig` and its `murmelData`, so both are
    // present and need no test here.
    const auto& murmelData = TarnwickConfig::sharedConfig->murmelData;
    std::string widgetUrl = murmelData->widgetUrl.value_or(murmel::kDefaultWidgetUrl);
    if (!murmel::isWebAddress(widgetUrl)) {
        platform::log("murmelData.widgetUrl is not an http or https URL; the chat service's own page is used");
        widgetUrl = murmel::kDefaultWidgetUrl;
    }
    module->vantlyMurmel =
        std::make_shared<murmel::VantlyMurmel>(murmel::VantlyMurmelConfig(module->clientId_), widgetUrl);
    core::TarnwickBridge::shared().registerModule(module);
    // The registry keeps the module for good; the observers hold it weakly so
    // that a registry emptied by a test lets it go.
    std::weak_ptr<TarnwickVantlyMurmelSDK> weak = module;
    auto& center = platform::notificationCenter();
    module->interfaceObserver_ =
        center.addObserver(core::NotificationNames::tarnwickInterface, [weak](const platform::Notification& note) {
            if (auto self = weak.lock()) self->handleNotification(note);
        });
    module->delegatesObserver_ =
        center.addObserver(core::NotificationNames::applicationDelegates, [weak](const platform::Notification& note) {
            if (auto self = weak.lock()) self->handleApplicationDelegates(note);
        });
    return module;
}

TarnwickVantlyMurmelSDK::~TarnwickVantlyMurmelSDK() {
    auto& center = platform::notificationCenter();
    // An id of 0 means that no observer was added, as for a module that left the factory early.
    if (interfaceObserver_ != 0) center.removeObserver(interfaceObserver_);
    if (delegatesObserver_ != 0) center.removeObserver(delegatesObserver_);
}

void TarnwickVantlyMurmelSDK::login(const std::string& name, const std::string& email, const std::string& phoneNumber,
                                    const std::string& externalUserId) {
    const auto user = buildUser(name, email, phoneNumber, &externalUserId);
    if (!vantlyMurmel) return;
    // A refused login (a blank external id) changes nothing and is not reported.
    (void)vantlyMurmel->login(user);
}

void TarnwickVantlyMurmelSDK::setUser(const std::string& name, const std::string& email,
                                      const std::string& phoneNumber) {
    const auto user = buildUser(name, email, phoneNumber, nullptr);
    if (vantlyMurmel) vantlyMurmel->setUser(user);
}

void TarnwickVantlyMurmelSDK::logout() {
    if (vantlyMurmel) vantlyMurmel->logout();
}

void TarnwickVantlyMurmelSDK::showConversation() {
    if (vantlyMurmel) vantlyMurmel->showConversation(TarnwickCore::viewController);
}

void TarnwickVantlyMurmelSDK::setNotificationToken(const std::string& token) {
    if (vantlyMurmel) vantlyMurmel->setPushRegistrationToken(token);
}

void TarnwickVantlyMurmelSDK::handleNotification(const platform::Notification& notification) {
    const auto& body = notification.userInfo;
    if (!body.is_object()) return;
    const auto action = body.find("action");
    // Application notices have no text "action", so they are passed on before the configuration
    // test below, which applies to page actions only.
    if (action == body.end() || !action->is_string()) {
        handleApplicationDelegates(notification);
        return;
    }
    // Tested on each action, so switching chat off in the configuration takes effect without
    // making the module again.
    if (configuredWidgetId().empty() || !chatActive()) return;

    const std::string name = *action;
    if (name == "login") {
        const std::string externalUserId = textOf(body, "externalUserId");
        // A login needs an external id and is dropped without one, while the other three fields
        // may be empty.
        if (externalUserId.empty()) return;
        login(textOf(body, "name"), textOf(body, "email"), textOf(body, "phoneNumber"), externalUserId);
    } else if (name == "setUser") {
        setUser(textOf(body, "name"), textOf(body, "email"), textOf(body, "phoneNumber"));
    } else if (name == "logout") {
        logout();
    } else if (name == "setToken") {
        const auto token = body.find("token");
        // A missing or non-text token is ignored here, but an empty text is still passed to the
        // client.
        if (token == body.end() || !token->is_string()) return;
        setNotificationToken(*token);
    } else if (name == "showConversation") {
        showConversation();
    }
}

void TarnwickVantlyMurmelSDK::handleApplicationDelegates(const platform::Notification& notification) {
    const auto& info = notification.userInfo;
    if (!info.is_object()) return;
    const auto eventText = info.find("event");
    if (eventText == info.end() || !eventText->is_string()) return;
    const auto event = core::fromRawValue<TarnwickCore::ApplicationDelegatesEvent>(eventText->get<std::string>());
    // An event name that matches no known value ends here, so the switch only sees real events.
    if (!event) return;
    using Event = TarnwickCore::ApplicationDelegatesEvent;
    switch (*event) {
        case Event::userNotificationCenter: {
            const auto& response = TarnwickCore::unNotificationResponse;
            // Responses to notifications from other senders are left alone.
            if (!response || !murmel::isVantlyMurmelNotification(*response)) return;
            // The root controller of the application's first window.
            const auto root = platform::services().windows->windows().empty() ? nullptr : TarnwickCore::viewController;
            if (root && vantlyMurmel) vantlyMurmel->handleVantlyMurmelNotification(*response, root);
            return;
        }
        case Event::applicationDidFinishLaunchingWithOptions: requestNotificationAuthorization(); return;
        case Event::applicationDidRegisterForRemoteNotificationsWithDeviceToken:
            // The notice only signals the event; the token bytes are taken from the core, so they
            // must be stored there before the notice is posted.
            if (TarnwickCore::deviceToken) setNotificationToken(hexToken(*TarnwickCore::deviceToken));
            return;
        default: return;
    }
}

void TarnwickVantlyMurmelSDK::requestNotificationAuthorization() {
    // A configuration that opts out of notifications is never asked about them.
    const auto& config = TarnwickConfig::sharedConfig;
    // An absent setting counts as not opted out, so the permission request goes ahead.
    if (config && config->onesignalNotificationOptInOptOut.value_or(false)) return;
    namespace O = platform::NotificationAuthorizationOption;
    // Asks for alerts, badges and sounds in one request; the empty callback means that neither a
    // refusal nor an error has any effect here.
    platform::services().userNotifications->requestAuthorization(O::alert | O::badge | O::sound,
                                                                 [](bool, const std::optional<std::string>&) {});
}

}  // namespace twk::app
