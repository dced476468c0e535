#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/WebView.h"

namespace twk::app::murmel {

class MurmelViewController;

// The chat service: the page the chat screen shows and the domain it serves.
inline constexpr const char* kDefaultWidgetUrl = "https://widget.vantly-murmel.com/";
inline constexpr const char* kServiceDomain = "vantly-murmel.com";

// The texts of the chat-page messages.
inline constexpr const char* kLoginError = "external user id cannot be null for login";
inline constexpr std::int64_t kTokenDelayMs = 10000;

// The hash of a text as the chat service computes it: h = 31 * h + u over the
// text's UTF-16 code units, from 0, in 32-bit two's complement. Bytes that are
// no well-formed UTF-8 count as U+FFFD each.
std::int32_t textHash(std::string_view text);

// The chat component's configuration. Only the client id takes part in
// equality, hash and text form.
class VantlyMurmelConfig final {
public:
    explicit VantlyMurmelConfig(std::string clientId) : clientId_(std::move(clientId)) {}

    const std::string& clientId() const { return clientId_; }
    const std::optional<std::string>& getChatId() const { return chatId_; }
    const std::optional<std::string>& getDomain() const { return domain_; }
    void setChatId(std::optional<std::string> chatId) { chatId_ = std::move(chatId); }
    void setDomain(std::optional<std::string> domain) { domain_ = std::move(domain); }

    // A configuration with `clientId`; chat id and domain are not carried over.
    VantlyMurmelConfig copy(std::string clientId) const { return VantlyMurmelConfig(std::move(clientId)); }

    // False for none; otherwise whether the client ids are equal.
    bool equals(const VantlyMurmelConfig* other) const;
    friend bool operator==(const VantlyMurmelConfig& a, const VantlyMurmelConfig& b) { return a.equals(&b); }
    std::int32_t hashCode() const { return textHash(clientId_); }
    std::string toString() const { return "VantlyMurmelConfig(clientId=" + clientId_ + ")"; }

private:
    std::string clientId_;
    std::optional<std::string> domain_{};
    std::optional<std::string> chatId_{};
};

// The chat user; made only by VantlyMurmelUser::Builder::build().
class VantlyMurmelUser final {
public:
    class Builder;

    const std::optional<std::string>& name() const { return name_; }
    const std::optional<std::string>& email() const { return email_; }
    const std::optional<std::string>& phoneNumber() const { return phoneNumber_; }
    const std::optional<std::string>& externalUserId() const { return externalUserId_; }

private:
    VantlyMurmelUser() = default;
    std::optional<std::string> name_{}, email_{}, phoneNumber_{}, externalUserId_{};
};

class VantlyMurmelUser::Builder final {
public:
    Builder& setName(std::optional<std::string> name);
    Builder& setEmail(std::optional<std::string> email);
    Builder& setPhoneNumber(std::optional<std::string> phoneNumber);
    Builder& setExternalUserId(std::optional<std::string> externalUserId);
    // A user with the builder's current values; the builder stays usable.
    VantlyMurmelUser build() const { return user_; }

private:
    VantlyMurmelUser user_;
};

// The chat page URL: `widgetUrl` with the query
// "token=null&clientId=<client id>&chatId=null&domain=<service domain>".
// The client id is percent-encoded (all but letters, digits and "-._~"), so
// that no text of it can add or change a query item.
std::string chatPageUrl(std::string_view clientId, std::string_view widgetUrl = kDefaultWidgetUrl);

// The chat-page messages, compact JSON with "type" first. A user object has
// "email", "name", "phoneNumber" and (for login) "externalUserId", each only
// when present.
std::string loginMessage(const VantlyMurmelUser& user, bool withExternalUserId);
std::string logoutMessage();
std::string tokenMessage(std::string_view token);

// The script that posts `message` to the chat page: nine blanks,
// "window.postMessage(", the message, ", '", the page's origin, "')". The
// message goes only to a document of `targetOrigin` (never "*": the chat web
// view may show another site after a deep link, which must not read the
// user's details or push token).
std::string getJsCodeToPostMessage(std::string_view message, std::string_view targetOrigin);

// Whether a tapped notification's response is the chat service's: its payload
// holds "fromMurmel" as the Boolean true. The payload is the response's
// "userInfo" object when it has one, else the response itself.
bool isVantlyMurmelNotification(const nlohmann::json& response);
const nlohmann::json& notificationPayload(const nlohmann::json& response);

// The chat component's facade: made once at launch, it starts loading the chat
// page in the chat screen's web view and then posts the user's login, details,
// logout and push token into that page. Main thread only.
class VantlyMurmel final {
public:
    explicit VantlyMurmel(const VantlyMurmelConfig& config, std::string widgetUrl = kDefaultWidgetUrl);
    VantlyMurmel(const VantlyMurmel&) = delete;
    VantlyMurmel& operator=(const VantlyMurmel&) = delete;

    // None, or kLoginError when the user's external id is absent or blank
    // (nothing is posted then).
    std::optional<std::string> login(const VantlyMurmelUser& user);
    void setUser(const VantlyMurmelUser& user);
    void logout();
    void setPushRegistrationToken(const std::string& token);

    // Shows the chat screen full screen over `viewController` (nothing when
    // there is none).
    void showConversation(const std::shared_ptr<void>& viewController);
    // For a chat notification: shows the chat and loads its "deepLink" (an
    // http or https URL) in the chat web view.
    void handleVantlyMurmelNotification(const nlohmann::json& response, const std::shared_ptr<void>& viewController);

    // Evaluates `script` in the chat web view `delayMs` milliseconds from now
    // on the main queue's clock (never within this call); dropped when there
    // is no web view then.
    void evaluateJsCode(std::string script, std::int64_t delayMs);

    const std::string& chatUrl() const { return chatUrl_; }
    const std::shared_ptr<platform::WebViewPort>& webView() const { return webView_; }
    const std::shared_ptr<MurmelViewController>& chatScreen() const { return chatScreen_; }

private:
    void post(const std::string& message, std::int64_t delayMs);

    std::shared_ptr<platform::WebViewPort> webView_;
    std::string chatUrl_;
    std::string chatOrigin_;
    std::shared_ptr<MurmelViewController> chatScreen_;
};

}  // namespace twk::app::murmel
