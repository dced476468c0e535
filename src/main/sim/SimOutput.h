#pragma once

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace twk::sim {

// Writes one JSON object per line on standard output, in call order. Workers
// may report too, so writes are serialised.
class SimOutput {
public:
    // "port" and "call" lead each line so that it reads as the call it reports;
    // the other keys follow in name order.
    void emit(const nlohmann::json& reported) {
        nlohmann::json object = reported;
        hideSecrets(object);
        nlohmann::ordered_json ordered;
        if (object.is_object()) {
            for (const char* lead : {"port", "call"})
                if (object.contains(lead)) ordered[lead] = object[lead];
            for (const auto& [key, value] : object.items())
                if (key != "port" && key != "call") ordered[key] = value;
        } else {
            ordered = object;
        }
        const std::string line = ordered.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::lock_guard lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    // A value under the key "secret" (the page's biometric secret, in the
    // page message that saves it and the reply that gives it back) is never
    // printed: a text shows as "<hidden>"; null stays null, so "no secret"
    // still reads as such.
    static void hideSecrets(nlohmann::json& value, int depth = 0) {
        if (depth > 512) return;
        if (value.is_object()) {
            for (auto& [key, item] : value.items()) {
                if (key == "secret" && item.is_string()) item = "<hidden>";
                else hideSecrets(item, depth + 1);
            }
        } else if (value.is_array()) {
            for (auto& item : value) hideSecrets(item, depth + 1);
        }
    }

private:
    std::mutex mutex_;
};

}  // namespace twk::sim
