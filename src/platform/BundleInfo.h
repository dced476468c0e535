#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace twk::platform {

// The app bundle's identity, its Info keys and its localized texts.
// `info` holds the Info keys ("CFBundleIdentifier", "CFBundleShortVersionString",
// "CFBundleVersion", ...); `strings` maps a localization key to its text.
class BundleInfo {
public:
    BundleInfo() = default;
    BundleInfo(nlohmann::json info, nlohmann::json strings);

    std::string identifier() const;
    std::string shortVersion() const;
    std::string buildVersion() const;
    // The Info value for `key`, or absent.
    std::optional<nlohmann::json> infoValue(const std::string& key) const;
    // The localized text for `key`; a missing key gives the key itself.
    std::string localizedString(const std::string& key) const;

    const nlohmann::json& info() const { return info_; }

private:
    nlohmann::json info_ = nlohmann::json::object();
    nlohmann::json strings_ = nlohmann::json::object();
};

}  // namespace twk::platform
