/*
 * Answers the page's questions about the device and the app's first call, and passes its wishes
 * about settings and the idle timer to the system. Replies are built from the platform services at
 * the moment of the call, so nothing is cached here. The one piece of state is the core's
 * first-call flag, which is cleared by being asked for.
 */
#include "Utils/DeviceInfo.h"

#include <algorithm>
#include <string>

#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/Url.h"

namespace twk::app {

namespace {

std::string infoText(const platform::BundleInfo& bundle, const char* key) {
    auto value = bundle.infoValue(key);
    // A value that is present but not text, such as a number, also gives the empty text.
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

nlohmann::json deviceInfoReply() {
    const auto& s = platform::services();
    const platform::BundleInfo& bundle = *s.bundle;
    const platform::DeviceInfo& device = *s.device;

    std::string model = device.name();
    // Only the ASCII apostrophe is replaced, so "Mum's iPad" is sent as "Mum s iPad"; a
    // typographic one stays.
    std::replace(model.begin(), model.end(), '\'', ' ');

    return nlohmann::json{
        {"reqType", "deviceInfo"},
        {"appId", bundle.identifier()},
        {"appVersion", infoText(bundle, "CFBundleShortVersionString")},
        {"appVersionCode", infoText(bundle, "CFBundleVersion")},
        {"installationId", device.installationIdentifier().value_or("")},
        {"language", device.languageCode().value_or("")},
        {"model", model},
        {"os", "iOS"},
        {"osVersion", device.systemVersion()},
        {"platform", "ios"},
        {"timeZone", device.timeZoneIdentifier()},
    };
}

void getDeviceInfo() { core::TarnwickCore::sendDataToWebView(deviceInfoReply()); }

void openAppSettingsPage() {
    auto system = platform::services().system;
    const std::string url = system->openSettingsUrlString();
    // An empty, unparsable or unopenable address ends the call silently, and the page gets no
    // reply.
    if (url.empty() || !platform::Url::parse(url)) return;
    if (!system->canOpenUrl(url)) return;
    system->openUrl(url);
}

void keepScreenOn(bool flag) { platform::services().system->setIdleTimerDisabled(flag); }

void checkFirstCallWhenAppStarted() {
    // The flag is copied before it is cleared, so the first call replies true and later ones false
    // unless the core sets it again.
    const bool first = core::TarnwickCore::funFirstCallWhenAppStarted;
    core::TarnwickCore::sendDataToWebView({{"type", "firstCallWhenAppStarted"}, {"result", first}});
    core::TarnwickCore::funFirstCallWhenAppStarted = false;
}

}  // namespace twk::app
