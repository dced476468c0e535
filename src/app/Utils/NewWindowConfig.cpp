/*
 * Decodes a page's window request in two stages: a depth-limited JSON parse, then a typed read of
 * each known key. The typed reads throw on a wrong type, and the one catch at the end turns that
 * into an absent result, so no half-filled request gets out.
 */
#include "Utils/NewWindowConfig.h"

#include <nlohmann/json.hpp>

#include "platform/Services.h"
#include "platform/values/BoundedJson.h"

namespace twk::app {

namespace {

// Stays inside this file: getNewWindowConfig catches it.
struct DecodeError {};

// The value under `key` when it is present and not null; a value of another
// type than `isType` accepts is a decoding error.
template <class Check>
const nlohmann::json* member(const nlohmann::json& object, const char* key, Check isType) {
    // The returned pointer points into `object`, so it must not outlive the parsed document. With
    // "openUrl", null gives a null pointer while 5 throws.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!isType(*it)) throw DecodeError{};
    return &*it;
}

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key, [](const nlohmann::json& v) { return v.is_string(); });
    return value ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
}

}  // namespace

std::optional<NewWindowConfig> getNewWindowConfig(const std::optional<std::string>& jsString) {
    if (!jsString) return std::nullopt;
    // The page's text: its depth is counted before anything is built from it.
    const auto parsed = platform::parseBoundedJson(*jsString);
    // Excessive depth is the one failure that is logged; the others return silently.
    if (parsed.failure == platform::JsonParseFailure::tooDeep) {
        platform::log("openNewWindow: dropped a window request nested deeper than " +
                      std::to_string(platform::kMaxJsonDepth) + " levels");
        return std::nullopt;
    }
    if (!parsed.value || !parsed.value->is_object()) return std::nullopt;
    const auto& json = *parsed.value;
    try {
        NewWindowConfig config;
        config.openUrl = text(json, "openUrl");
        config.userAgent = text(json, "userAgent");
        if (const auto* rules = member(json, "closeWindow", [](const nlohmann::json& v) { return v.is_array(); })) {
            // An empty array gives a present but empty list, unlike a missing key.
            std::vector<CloseWindow> decoded;
            for (const auto& rule : *rules) {
                if (!rule.is_object()) throw DecodeError{};
                // A rule without "regex" is kept with an absent pattern, so positions match the
                // page's array.
                decoded.push_back(CloseWindow{text(rule, "regex")});
            }
            config.closeWindow = std::move(decoded);
        }
        if (const auto* reload =
                member(json, "reloadAfterCloseWindow", [](const nlohmann::json& v) { return v.is_boolean(); }))
            config.reloadAfterCloseWindow = reload->get<bool>();
        return config;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

}  // namespace twk::app
