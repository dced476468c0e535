/*
 * Turns a chat-page event, handed in as JSON text, into one of two callbacks, and supplies the
 * component's URL test and platform name. observerEvent passes the text to the handler, which
 * decodes it into an EventData and then compares the event name. Text that fails to decode is
 * logged, and an unknown event name has no effect. The hash, text form and JSON form of an
 * EventData take its fields in one fixed order.
 */
#include "VantlyMurmel/VantlyMurmelEventHandler.h"

#include "VantlyMurmel/VantlyMurmel.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/BoundedJson.h"

namespace twk::app::murmel {

namespace {

// An absent text and an empty one both hash to 0, although equality tells them apart.
std::int32_t hashOf(const std::optional<std::string>& text) { return text ? textHash(*text) : 0; }
std::string textOf(const std::optional<std::string>& text) { return text ? *text : "null"; }

}  // namespace

std::int32_t EventData::hashCode() const {
    std::uint32_t h = static_cast<std::uint32_t>(hashOf(event));
    // An absent field still multiplies by 31, so a field's position counts: an event "a" alone
    // gives 97 * 31 * 31 * 31 = 2889727.
    for (const auto* field : {&token, &fcmToken, &apnsToken}) h = 31 * h + static_cast<std::uint32_t>(hashOf(*field));
    return static_cast<std::int32_t>(h);
}

std::string EventData::toString() const {
    return "EventData(event=" + textOf(event) + ", token=" + textOf(token) + ", fcmToken=" + textOf(fcmToken) +
           ", apnsToken=" + textOf(apnsToken) + ")";
}

// Absent fields are omitted, so an EventData with none set encodes as "{}".
std::string EventData::encode() const {
    std::string out = "{";
    const auto member = [&](const char* key, const std::optional<std::string>& value) {
        if (!value) return;
        if (out.size() > 1) out += ',';
        out += std::string("\"") + key + "\":" + core::TarnwickCore::stringify(nlohmann::json(*value), false);
    };
    member("event", event);
    member("token", token);
    member("fcmToken", fcmToken);
    member("apnsToken", apnsToken);
    return out + "}";
}

std::optional<EventData> EventData::decode(std::string_view jsString, std::string* error) {
    // Every failure leaves through here, and `error` may be null when the caller wants no reason.
    const auto fail = [&](std::string why) -> std::optional<EventData> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    auto parsed = platform::parseBoundedJson(jsString);
    if (!parsed.value) return fail(parsed.message);
    const auto& object = *parsed.value;
    if (!object.is_object()) return fail("an event is a JSON object");
    // Filled locally and returned only after all four keys pass, so a caller never sees a
    // half-read event.
    EventData data;
    const std::pair<const char*, std::optional<std::string>*> fields[] = {
        {"event", &data.event}, {"token", &data.token}, {"fcmToken", &data.fcmToken}, {"apnsToken", &data.apnsToken}};
    for (const auto& [key, field] : fields) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) continue;
        // One mistyped key rejects the whole event: {"event":5} fails with "event" must be a text,
        // while {"event":null} decodes with the field absent.
        if (!it->is_string()) return fail(std::string("\"") + key + "\" must be a text");
        *field = it->get<std::string>();
    }
    return data;
}

void VantlyMurmelEventHandler::handleEvent(const std::optional<std::string>& jsString) const {
    if (!jsString) return;
    std::string error;
    const auto data = EventData::decode(*jsString, &error);
    if (!data) {
        platform::log("Chat event dropped: " + error);
        return;
    }
    if (data->event == "save_user_token") {
        // Calling an empty std::function would throw, hence the callback test. A save event
        // without a token does nothing and logs nothing.
        if (data->token && onSaveUserToken_) onSaveUserToken_(*data->token);
        return;
    }
    // An absent event compares unequal to both names and so ends here without effect.
    if (data->event == "notification_token" && onNotificationToken_) onNotificationToken_();
}

void MurmelInterfaceImpl::observerEvent(const std::optional<std::string>& jsString) {
    if (eventHandler_) eventHandler_->handleEvent(jsString);
}

bool UrlHandler::shouldOpenInternally(std::string_view url) const {
    return url.find(kServiceHost) != std::string_view::npos;
}

IOSPlatform::IOSPlatform() : name_("iOS " + platform::services().device->systemVersion()) {}

std::shared_ptr<Platform> getPlatform() { return std::make_shared<IOSPlatform>(); }

}  // namespace twk::app::murmel
