#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace twk::app {

// Typed reads of a page-message body. A value counts only with the expected
// JSON type: the text "true" is no Boolean, a number is no text. A body that is
// not an object has no values.
inline const nlohmann::json* payloadValue(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return nullptr;
    auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

inline std::optional<std::string> payloadText(const nlohmann::json& body, const char* key) {
    const nlohmann::json* v = payloadValue(body, key);
    if (v && v->is_string()) return v->get_ref<const std::string&>();
    return std::nullopt;
}

inline std::optional<bool> payloadBool(const nlohmann::json& body, const char* key) {
    const nlohmann::json* v = payloadValue(body, key);
    if (v && v->is_boolean()) return v->get<bool>();
    return std::nullopt;
}

}  // namespace twk::app
