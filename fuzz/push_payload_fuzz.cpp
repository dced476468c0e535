// A push payload as it arrives from outside: JSON text read the way the
// desktop app reads it, then the notification content and the payload's
// picture, link and chat flag. The user info is always an object; nothing may
// crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "AppDelegate.h"
#include "platform/values/BoundedJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = twk::platform::parseBoundedJson(text);
    if (!parsed.value) return 0;
    const auto content = twk::app::notificationContentFromPayload(*parsed.value, "fuzz");
    if (!content.userInfo.is_object()) std::abort();
    if (parsed.value->is_object() && content.userInfo != *parsed.value) std::abort();
    (void)twk::app::readNotificationPayload(*parsed.value);
    (void)twk::app::readNotificationPayload(content.userInfo);
    return 0;
}
