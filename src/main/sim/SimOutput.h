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
    void emit(const nlohmann::json& object) {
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

private:
    std::mutex mutex_;
};

}  // namespace twk::sim
