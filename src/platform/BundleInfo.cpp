/*
 * Answers lookups from two JSON objects fixed at construction, where a missing or wrongly typed
 * text gives a fallback instead of an exception.
 */
#include "platform/BundleInfo.h"

namespace twk::platform {

BundleInfo::BundleInfo(nlohmann::json info, nlohmann::json strings)
    : info_(info.is_object() ? std::move(info) : nlohmann::json::object()),
      strings_(strings.is_object() ? std::move(strings) : nlohmann::json::object()) {}

namespace {
// A number is not converted: a CFBundleVersion of 42 rather than "42" gives an empty string, as
// get would throw on it.
std::string textOr(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

std::string BundleInfo::identifier() const { return textOr(info_, "CFBundleIdentifier"); }
std::string BundleInfo::shortVersion() const { return textOr(info_, "CFBundleShortVersionString"); }
std::string BundleInfo::buildVersion() const { return textOr(info_, "CFBundleVersion"); }

std::optional<nlohmann::json> BundleInfo::infoValue(const std::string& key) const {
    auto it = info_.find(key);
    // Only a missing key is absent; one stored as JSON null comes back as a null value.
    if (it == info_.end()) return std::nullopt;
    return *it;
}

std::string BundleInfo::localizedString(const std::string& key) const {
    auto it = strings_.find(key);
    // An empty translation is returned as it is, not replaced by the key.
    return it != strings_.end() && it->is_string() ? it->get<std::string>() : key;
}

}  // namespace twk::platform
