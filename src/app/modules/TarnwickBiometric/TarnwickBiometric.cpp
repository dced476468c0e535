#include "modules/TarnwickBiometric/TarnwickBiometric.h"

#include <charconv>

#include "AppServices.h"
#include "core/TarnwickBridge.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/Characters.h"

namespace twk::app {

using nlohmann::json;
using platform::SecretLookup;

namespace {

const std::optional<core::BiometricAuth>& settings() {
    static const std::optional<core::BiometricAuth> none;
    const auto& config = core::TarnwickConfig::sharedConfig;
    return config ? config->biometricAuth : none;
}

bool enabled() { return settings() && settings()->enable; }

std::string launchUrl() {
    const auto& config = core::TarnwickConfig::sharedConfig;
    return config ? config->launchUrl : std::string();
}

json errorValue(const std::optional<BiometricError>& error) {
    if (!error) return nullptr;
    return *twkKey(*error);
}

json refusal(const char* type) { return {{"isSuccess", false}, {"type", type}, {"error", "DOMAIN_NOT_ALLOWED"}}; }

// The store did not answer or refused: the failure reply of the action, without a name.
json storeFailure(const char* type) { return {{"isSuccess", false}, {"type", type}, {"error", nullptr}}; }

// Replies go back to the page that asked. A message that named no page (none
// of the script bridge's) is answered on the main web view; it never gets as
// far as the secret, which needs an allowed sender.
void reply(const std::optional<core::JSInterfaceCaller>& caller, const json& data) {
    if (caller) core::TarnwickCore::sendDataToCaller(data, *caller);
    else core::TarnwickCore::sendDataToWebView(data);
}

// What a refused or busy prompt request answers: no verification happened,
// and nothing says why. Not "not available", which would tell the start-up
// unlock that the device cannot ask at all.
constexpr BiometricError kBusyError = BiometricError::unknown;

constexpr std::size_t kPromptTextLimit = 160;

// The page's prompt text for one line of the system prompt: line breaks
// (line and paragraph separators too) and other control characters become
// blanks (the page cannot push the app's line out of view or add lines of its
// own), a long text is cut at a character boundary, and its direction
// controls are taken out and right-to-left text isolated, as the inbox does
// (it cannot show the app's words or itself in another order than stored).
std::string promptText(const std::string& text) {
    return platform::isolatedForDisplay(platform::shortenedText(platform::blankedLineBreaks(text), kPromptTextLimit));
}

std::string appName() {
    const auto& bundle = *platform::services().bundle;
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        const auto value = bundle.infoValue(key);
        if (value && value->is_string() && !value->get_ref<const std::string&>().empty())
            return value->get<std::string>();
    }
    return "This app";
}

// The host of the asking frame as the engine reported it, with its port.
std::string hostOf(const platform::FrameInfo& frame) {
    const auto& origin = frame.securityOrigin;
    return origin.port != 0 ? origin.host + ":" + std::to_string(origin.port) : origin.host;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string withoutWww(const std::string& host) { return host.rfind("www.", 0) == 0 ? host.substr(4) : host; }

bool isLoopbackIPv4(const std::string& host) {
    int parts = 0;
    std::size_t at = 0;
    int first = -1;
    while (at <= host.size()) {
        const auto end = std::min(host.find('.', at), host.size());
        int value = -1;
        const auto [ptr, ec] = std::from_chars(host.data() + at, host.data() + end, value);
        if (ec != std::errc() || ptr != host.data() + end || end == at || value > 255) return false;
        if (parts == 0) first = value;
        ++parts;
        at = end + 1;
    }
    return parts == 4 && first == 127;
}

// What browsers count as a secure context: https, or http on the loopback.
bool isSecure(const platform::SecurityOrigin& origin) {
    if (origin.protocol == "https") return !origin.host.empty();
    if (origin.protocol != "http") return false;
    return origin.host == "localhost" || origin.host == "[::1]" || isLoopbackIPv4(origin.host);
}

// An entry's host and port, as the comparison form spells them.
std::string entryAuthority(const std::string& entry) {
    std::string form = TarnwickBiometric::getUrlWithoutProtocolAndWWW(entry);
    return lower(form.substr(0, form.find_first_of("/?#")));
}

}  // namespace

TarnwickBiometric& TarnwickBiometric::shared() {
    auto& slot = appServices().tarnwickBiometric;
    if (!slot) {
        slot = std::shared_ptr<TarnwickBiometric>(new TarnwickBiometric());
        if (enabled()) core::TarnwickBridge::shared().registerModule(slot);
        slot->startObserving();
    }
    return *slot;
}

TarnwickBiometric::TarnwickBiometric() : center_(platform::services().notifications) {}

TarnwickBiometric::~TarnwickBiometric() {
    if (observer_ != 0) center_->removeObserver(observer_);
}

void TarnwickBiometric::startObserving() {
    std::weak_ptr<TarnwickBiometric> weak = weak_from_this();
    observer_ = center_->addObserver(core::NotificationNames::tarnwickInterface,
                                     [weak](const platform::Notification& notification) {
                                         if (auto self = weak.lock()) self->handleNotification(notification);
                                     });
}

std::string TarnwickBiometric::getUrlWithoutProtocolAndWWW(const std::string& url) {
    std::string form = url;
    if (form.rfind("https://", 0) == 0) form.erase(0, 8);
    else if (form.rfind("http://", 0) == 0) form.erase(0, 7);
    if (form.rfind("www.", 0) == 0) form.erase(0, 4);
    if (form.empty() || form.back() != '/') form += '/';
    return form;
}

bool TarnwickBiometric::isSenderAllowed(const std::optional<platform::FrameInfo>& sender,
                                        const std::optional<core::BiometricAuth>& settings,
                                        const std::string& launchUrl) {
    if (!sender || !isSecure(sender->securityOrigin)) return false;
    const auto& origin = sender->securityOrigin;
    const std::string host = withoutWww(origin.host);
    if (settings && settings->enableDomainWhitelisting.value_or(false)) {
        const std::string authority = origin.port != 0 ? host + ":" + std::to_string(origin.port) : host;
        for (const auto& entry : settings->whiteListDomains.value_or(std::vector<std::string>{}))
            if (!entry.empty() && entryAuthority(entry) == authority) return true;
        return false;
    }
    const std::string domain = withoutWww(platform::originOfUrl(launchUrl).host);
    if (domain.empty()) return false;
    return host == domain ||
           (host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

bool TarnwickBiometric::isPageAllowed(const std::optional<std::string>& pageUrl,
                                      const std::optional<core::BiometricAuth>& settings) {
    if (!settings || !settings->enableDomainWhitelisting.value_or(false)) return true;
    if (!pageUrl || pageUrl->empty()) return false;
    // The entry's form ends in "/", so an entry with a path allows that path
    // and what lies below it, never a sibling that only begins alike.
    const std::string page = getUrlWithoutProtocolAndWWW(*pageUrl);
    for (const auto& entry : settings->whiteListDomains.value_or(std::vector<std::string>{}))
        if (page.starts_with(getUrlWithoutProtocolAndWWW(entry))) return true;
    return false;
}

bool TarnwickBiometric::isCurrentSenderAllowed() const {
    const auto caller = core::TarnwickCore::jsInterfaceCaller();
    if (!caller || !isSenderAllowed(caller->frame, settings(), launchUrl())) return false;
    // The page shown in the main web view, and the page that asked when that
    // is another web view's (a pop-up's): the reply goes to the latter.
    const auto main = core::TarnwickCore::webView;
    if (!isPageAllowed(main ? main->url() : std::nullopt, settings())) return false;
    return isPageAllowed(caller->pageUrl, settings());
}

bool TarnwickBiometric::showBiometricAuthOnLoad() const { return enabled() && settings()->showOnLoad.value_or(false); }

void TarnwickBiometric::startBiometricAuth(const std::optional<std::string>& title, AuthCompletion completionHandler) {
    if (!beginPrompt()) {
        if (completionHandler) completionHandler(false, BiometricType::none, kBusyError);
        return;
    }
    prompt(title, title, std::move(completionHandler));
}

bool TarnwickBiometric::beginPrompt() {
    if (promptOpen_) {
        platform::log("Device-owner prompt refused: another one is open");
        return false;
    }
    promptOpen_ = true;
    return true;
}

void TarnwickBiometric::prompt(const std::optional<std::string>& reason,
                               const std::optional<std::string>& fallbackTitle, AuthCompletion completionHandler) {
    auto auth = BiometricIDAuth::make({.policy = platform::kLAPolicyDeviceOwnerAuthentication,
                                       .localizedReason = reason,
                                       .localizedFallbackTitle = fallbackTitle});
    // The prompt counts as open until its completion runs, whoever asked.
    std::weak_ptr<TarnwickBiometric> weak = weak_from_this();
    auto done = [weak, completionHandler = std::move(completionHandler)](bool success, BiometricType type,
                                                                         std::optional<BiometricError> error) {
        if (auto self = weak.lock()) self->promptOpen_ = false;
        if (completionHandler) completionHandler(success, type, error);
    };
    bool available = false;
    BiometricType type = BiometricType::none;
    auth->canEvaluate([&](bool ok, BiometricType reported, std::optional<BiometricError> error) {
        available = ok;
        type = reported;
        if (!ok) done(false, reported, error);
    });
    if (!available) return;
    auth->evaluate([type, done = std::move(done)](bool success, std::optional<BiometricError> error) {
        done(success, type, error);
    });
}

void TarnwickBiometric::checkBiometricStatus() {
    const auto caller = core::TarnwickCore::jsInterfaceCaller();
    json status;
    BiometricIDAuth::make()->canEvaluate([&](bool ok, BiometricType type, std::optional<BiometricError>) {
        const char* word = "none";
        if (ok && type == BiometricType::touchID) word = "touchID";
        if (ok && type == BiometricType::faceID) word = "faceId";
        status = {{"isSuccess", ok}, {"type", "checkBiometricStatus"}, {"hasTouchId", ok}, {"biometryType", word}};
    });
    // The store may take a while: the reply follows its answer.
    platform::services().secrets->lookup(SECRET_KEY, [caller, status](SecretLookup lookup) mutable {
        status["hasSecret"] = lookup.status == SecretLookup::Status::found && !lookup.secret.empty();
        reply(caller, status);
    });
}

void TarnwickBiometric::saveSecret(const std::string& secret) {
    const auto caller = core::TarnwickCore::jsInterfaceCaller();
    if (!isCurrentSenderAllowed()) return reply(caller, refusal("saveBiometricSecret"));
    platform::services().secrets->store(SECRET_KEY, secret, [caller](platform::SecretResult result) {
        if (!result.ok) {
            platform::log("Biometric secret not saved: " + result.error);
            return reply(caller, storeFailure("saveBiometricSecret"));
        }
        reply(caller, {{"isSuccess", true}, {"type", "saveBiometricSecret"}});
    });
}

void TarnwickBiometric::deleteSecret() {
    const auto caller = core::TarnwickCore::jsInterfaceCaller();
    if (!isCurrentSenderAllowed()) return reply(caller, refusal("deleteBiometricSecret"));
    platform::services().secrets->clear(SECRET_KEY, [caller](platform::SecretResult result) {
        if (!result.ok) {
            platform::log("Biometric secret not deleted: " + result.error);
            return reply(caller, storeFailure("deleteBiometricSecret"));
        }
        reply(caller, {{"isSuccess", true}, {"type", "deleteBiometricSecret"}});
    });
}

void TarnwickBiometric::showBiometric(const std::optional<std::string>& title) {
    const auto caller = core::TarnwickCore::jsInterfaceCaller();
    if (!isCurrentSenderAllowed() || !caller) return reply(caller, refusal("showBiometric"));
    // One prompt at a time: a request while one is open (or about to open) is
    // answered at once and starts nothing.
    if (!beginPrompt())
        return reply(caller, {{"isSuccess", false}, {"type", "showBiometric"}, {"error", errorValue(kBusyError)}});
    // The prompt says which app asks and for which site, before the page's own words.
    const std::string pageText = promptText(title.value_or(""));
    const std::string reason = promptText(appName()) + " (" + hostOf(caller->frame) +
                               "): " + (pageText.empty() ? std::string("Verify your Identity") : pageText);
    // The secret is read first; the prompt follows only when the store could
    // say what it holds (a locked or absent store is a failure, not "no secret").
    std::weak_ptr<TarnwickBiometric> weak = weak_from_this();
    platform::services().secrets->lookup(SECRET_KEY, [weak, caller = *caller, reason, pageText](SecretLookup lookup) {
        auto self = weak.lock();
        if (!self) return;
        if (lookup.status == SecretLookup::Status::locked || lookup.status == SecretLookup::Status::failed) {
            self->promptOpen_ = false;
            platform::log("Biometric secret not read: " + lookup.error);
            return core::TarnwickCore::sendDataToCaller(storeFailure("showBiometric"), caller);
        }
        std::optional<std::string> secret;
        if (lookup.status == SecretLookup::Status::found) secret = std::move(lookup.secret);
        self->prompt(
            reason, pageText,
            [caller, secret = std::move(secret)](bool success, BiometricType, std::optional<BiometricError> error) {
                // Only to the page that asked, and only while it is still shown.
                if (success)
                    return core::TarnwickCore::sendDataToCaller({{"isSuccess", true},
                                                                 {"type", "showBiometric"},
                                                                 {"secret", secret ? json(*secret) : json(nullptr)}},
                                                                caller);
                core::TarnwickCore::sendDataToCaller(
                    {{"isSuccess", false}, {"type", "showBiometric"}, {"error", errorValue(error)}}, caller);
            });
    });
}

void TarnwickBiometric::handleNotification(const platform::Notification& notification) {
    const json& info = notification.userInfo;
    if (!info.is_object()) return;
    if (!enabled()) return;
    const auto action = info.find("action");
    if (action == info.end() || !action->is_string()) return;
    const std::string& name = action->get_ref<const std::string&>();
    if (name == "checkBiometricStatus") return checkBiometricStatus();
    if (name == "saveBiometricSecret") {
        const auto secret = info.find("secret");
        if (secret != info.end() && secret->is_string()) saveSecret(secret->get<std::string>());
        return;
    }
    if (name == "deleteBiometricSecret") return deleteSecret();
    if (name == "showBiometric") {
        const auto prompt = info.find("prompt");
        return showBiometric(prompt != info.end() && prompt->is_string() ? std::optional(prompt->get<std::string>())
                                                                         : std::nullopt);
    }
}

bool startUpUnlockSucceeded(bool success, const std::optional<BiometricError>& error) {
    if (success) return true;
    return error == BiometricError::biometryNotAvailable || error == BiometricError::biometryNotEnrolled;
}

json startUpUnlockFailureReply(const std::optional<BiometricError>& error) {
    return {{"isSuccess", false}, {"type", "showBiometric"}, {"error", errorValue(error)}};
}

}  // namespace twk::app
