/*
 * Builds the chat page's URL and its JSON messages, and delivers those messages as scripts to the
 * chat screen's web view. A user value becomes a JSON object, the object a typed message, and the
 * message a window.postMessage call bound to the chat page's origin, which the main queue
 * evaluates later. The web view arrives through a callback given to the chat screen, and a queued
 * script holds it only weakly. A tapped notification takes another path: its payload identifies
 * it, the chat screen is shown, and a web address in it may replace the page in the same web view.
 */
#include "VantlyMurmel/VantlyMurmel.h"

#include <cctype>

#include "VantlyMurmel/MurmelViewController.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/Url.h"

namespace twk::app::murmel {

namespace {

// Appends the UTF-16 code units of the UTF-8 `text` to `unit`, one call each.
template <class F>
void forEachUtf16Unit(std::string_view text, F unit) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // These defaults stand unless a whole sequence proves valid, so a bad byte yields U+FFFD
        // and decoding resumes at the very next byte. A text that ends in the cut-off sequence E2
        // 82 therefore gives two U+FFFD.
        std::uint32_t cp = 0xFFFD;
        std::size_t length = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            // The length test has to come before the loop below, which reads up to text[i + need -
            // 1]. Lead bytes from 0xF5 up could only encode values above 0x10FFFF.
            if (need != 0 && c < 0xF5 && i + need <= text.size()) {
                // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or
                // 4 bytes. For C3 A9, 0xC3 gives 3, and (3 << 6) | 0x29 is 0xE9.
                std::uint32_t value = c & (0x7F >> need);
                bool ok = true;
                for (std::size_t k = 1; k < need; ++k) {
                    const auto next = static_cast<unsigned char>(text[i + k]);
                    if ((next & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    value = (value << 6) | (next & 0x3F);
                }
                // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80, and
                // so counts as two bad bytes.
                const std::uint32_t minimum = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
                if (ok && value >= minimum && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
                    cp = value;
                    length = need;
                }
            }
        }
        // Values beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600 after the
        // subtraction, which gives 0xD83D and 0xDE00.
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            unit(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            unit(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            unit(static_cast<std::uint16_t>(cp));
        }
        i += length;
    }
}

// Works byte by byte, so "&" becomes "%26" and a two-byte character becomes two escapes. The cast
// to unsigned char keeps the argument within the range std::isalnum accepts and both hex indexes
// within 0 to 15.
std::string percentEncoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// A JSON string literal that may stand inside a script.
std::string jsonText(const std::string& text) { return core::jsonForScript(nlohmann::json(text)); }

// Absent fields are left out rather than written as null, while an empty text is still written.
// Keys go in unescaped, so they must be plain literals.
std::string userObject(const VantlyMurmelUser& user, bool withExternalUserId) {
    std::string out = "{";
    const auto member = [&](const char* key, const std::optional<std::string>& value) {
        if (!value) return;
        // A size above 1 means a member already follows the brace, so the commas come out right
        // whichever fields are absent.
        if (out.size() > 1) out += ',';
        out += '"';
        out += key;
        out += "\":";
        out += jsonText(*value);
    };
    member("email", user.email());
    member("name", user.name());
    member("phoneNumber", user.phoneNumber());
    if (withExternalUserId) member("externalUserId", user.externalUserId());
    return out + "}";
}

// The value is inserted as it stands and must already be JSON text: "logout" with "true" gives
// {"type":"vantly_murmel","logout":true}.
std::string message(const char* key, const std::string& value) {
    return std::string(R"({"type":"vantly_murmel",")") + key + "\":" + value + "}";
}

bool blank(const std::optional<std::string>& text) {
    if (!text) return true;
    for (const char c : *text)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

std::int32_t textHash(std::string_view text) {
    // Unsigned arithmetic lets the hash wrap modulo 2^32, where signed overflow would be
    // undefined. "ab" gives 31 * 97 + 98 = 3105.
    std::uint32_t h = 0;
    forEachUtf16Unit(text, [&](std::uint16_t u) { h = 31 * h + u; });
    return static_cast<std::int32_t>(h);
}

bool VantlyMurmelConfig::equals(const VantlyMurmelConfig* other) const {
    if (other == this) return true;
    return other != nullptr && other->clientId_ == clientId_;
}

// As in the setters below, passing none clears an earlier value. Users already built keep theirs,
// since build() returns a copy.
VantlyMurmelUser::Builder& VantlyMurmelUser::Builder::setName(std::optional<std::string> name) {
    user_.name_ = std::move(name);
    return *this;
}
VantlyMurmelUser::Builder& VantlyMurmelUser::Builder::setEmail(std::optional<std::string> email) {
    user_.email_ = std::move(email);
    return *this;
}
VantlyMurmelUser::Builder& VantlyMurmelUser::Builder::setPhoneNumber(std::optional<std::string> phoneNumber) {
    user_.phoneNumber_ = std::move(phoneNumber);
    return *this;
}
VantlyMurmelUser::Builder& VantlyMurmelUser::Builder::setExternalUserId(std::optional<std::string> externalUserId) {
    user_.externalUserId_ = std::move(externalUserId);
    return *this;
}

std::string chatPageUrl(std::string_view clientId, std::string_view widgetUrl) {
    // The "?" is always appended and widgetUrl is not escaped, so widgetUrl must bring no query or
    // fragment of its own.
    return std::string(widgetUrl) + "?token=null&clientId=" + percentEncoded(clientId) +
           "&chatId=null&domain=" + kServiceDomain;
}

std::string loginMessage(const VantlyMurmelUser& user, bool withExternalUserId) {
    return message("login", userObject(user, withExternalUserId));
}
std::string logoutMessage() { return message("logout", "true"); }
std::string tokenMessage(std::string_view token) { return message("apnsToken", jsonText(std::string(token))); }

std::string getJsCodeToPostMessage(std::string_view message, std::string_view targetOrigin) {
    // The message becomes a JavaScript expression as it is, so callers must pass finished JSON.
    // The origin stands inside a single-quoted literal and is escaped for that reason.
    return "         window.postMessage(" + std::string(message) + ", '" + core::escaped(targetOrigin) + "')";
}

// Returns a reference into `response`, which must outlive the result. A "userInfo" that is not an
// object is passed over in favour of the response itself.
const nlohmann::json& notificationPayload(const nlohmann::json& response) {
    if (response.is_object()) {
        const auto it = response.find("userInfo");
        if (it != response.end() && it->is_object()) return *it;
    }
    return response;
}

bool isVantlyMurmelNotification(const nlohmann::json& response) {
    const auto& payload = notificationPayload(response);
    if (!payload.is_object()) return false;
    const auto it = payload.find("fromMurmel");
    // The type test must precede get<bool>(), which throws for other types; a 1 or the text "true"
    // does not count.
    return it != payload.end() && it->is_boolean() && it->get<bool>();
}

// The origin is derived from chatUrl_, so chatUrl_ must stay declared before chatOrigin_. The
// callback captures `this`, so the object has to stay in place for as long as the callback can
// run.
VantlyMurmel::VantlyMurmel(const VantlyMurmelConfig& config, std::string widgetUrl)
    : chatUrl_(chatPageUrl(config.clientId(), widgetUrl)),
      chatOrigin_(platform::originText(platform::originOfUrl(chatUrl_))) {
    chatScreen_ = MurmelViewController::make(
        chatUrl_, [this](const std::shared_ptr<platform::WebViewPort>& webView) { webView_ = webView; });
}

std::optional<std::string> VantlyMurmel::login(const VantlyMurmelUser& user) {
    if (blank(user.externalUserId())) return std::string(kLoginError);
    post(loginMessage(user, true), 0);
    return std::nullopt;
}

// Sends the same "login" message as login(), but without the external id and hence without the
// check for a blank one.
void VantlyMurmel::setUser(const VantlyMurmelUser& user) { post(loginMessage(user, false), 0); }

void VantlyMurmel::logout() { post(logoutMessage(), 0); }

void VantlyMurmel::setPushRegistrationToken(const std::string& token) { post(tokenMessage(token), kTokenDelayMs); }

void VantlyMurmel::post(const std::string& message, std::int64_t delayMs) {
    evaluateJsCode(getJsCodeToPostMessage(message, chatOrigin_), delayMs);
}

void VantlyMurmel::evaluateJsCode(std::string script, std::int64_t delayMs) {
    // Picks the web view held at the time of this call: a script queued before one has arrived
    // stays without a target. The weak reference keeps a pending script from prolonging the web
    // view's life.
    std::weak_ptr<platform::WebViewPort> weak = webView_;
    // asyncAfter takes seconds, so the push token's 10000 ms become 10.0. A delay of 0 still goes
    // through the queue.
    platform::mainQueue().asyncAfter(static_cast<double>(delayMs) / 1000.0, [weak, script = std::move(script)] {
        if (auto webView = weak.lock()) webView->evaluateJavaScript(script);
    });
}

void VantlyMurmel::showConversation(const std::shared_ptr<void>& viewController) {
    // The controller is only tested for presence; chatScreen_ does the presenting.
    if (!viewController) return;
    chatScreen_->present(true);
}

void VantlyMurmel::handleVantlyMurmelNotification(const nlohmann::json& response,
                                                  const std::shared_ptr<void>& viewController) {
    if (!isVantlyMurmelNotification(response)) return;
    // Shown before the link is examined, so a notification without a usable link still opens the
    // chat.
    showConversation(viewController);
    const auto& payload = notificationPayload(response);
    const auto it = payload.find("deepLink");
    // The payload is known to be an object here, as isVantlyMurmelNotification() accepts nothing
    // else. A missing, non-text or blank link ends the work silently.
    if (it == payload.end() || !it->is_string() || blank(it->get<std::string>())) return;
    const std::string link = *it;
    // Only a web address replaces the chat page: the payload comes from
    // outside, and a script URL would run as the chat page itself.
    if (!isWebAddress(link)) {
        platform::log("Chat notification: deep link ignored (not a web address)");
        return;
    }
    if (webView_) webView_->load(platform::UrlRequest{.url = link});
}

}  // namespace twk::app::murmel
