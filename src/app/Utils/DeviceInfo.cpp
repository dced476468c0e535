#include "Utils/DeviceInfo.h"

#include <algorithm>
#include <string>

#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/Url.h"

namespace twk::app {

namespace {

std::string infoText(const platform::BundleInfo* bundle, const char* key) {
    if (!bundle) return {};
    auto value = bundle->infoValue(key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

nlohmann::json deviceInfoReply() {
    const auto& s = platform::services();
    const platform::BundleInfo* bundle = s.bundle.get();
    const platform::DeviceInfo* device = s.device.get();

    std::string model = device ? device->name() : std::string();
    std::replace(model.begin(), model.end(), '\'', ' ');

    return nlohmann::json{
        {"reqType", "deviceInfo"},
        {"appId", bundle ? bundle->identifier() : std::string()},
        {"appVersion", infoText(bundle, "CFBundleShortVersionString")},
        {"appVersionCode", infoText(bundle, "CFBundleVersion")},
        {"installationId", device ? device->installationIdentifier().value_or("") : std::string()},
        {"language", device ? device->languageCode().value_or("") : std::string()},
        {"model", model},
        {"os", "iOS"},
        {"osVersion", device ? device->systemVersion() : std::string()},
        {"platform", "ios"},
        {"timeZone", device ? device->timeZoneIdentifier() : std::string()},
    };
}

void getDeviceInfo() { core::TarnwickCore::sendDataToWebView(deviceInfoReply()); }

void openAppSettingsPage() {
    auto system = platform::services().system;
    if (!system) return;
    const std::string url = system->openSettingsUrlString();
    if (url.empty() || !platform::Url::parse(url)) return;
    if (!system->canOpenUrl(url)) return;
    system->openUrl(url);
}

void keepScreenOn(bool flag) {
    if (auto system = platform::services().system) system->setIdleTimerDisabled(flag);
}

void checkFirstCallWhenAppStarted() {
    const bool first = core::TarnwickCore::funFirstCallWhenAppStarted;
    core::TarnwickCore::sendDataToWebView({{"type", "firstCallWhenAppStarted"}, {"result", first}});
    core::TarnwickCore::funFirstCallWhenAppStarted = false;
}

}  // namespace twk::app
