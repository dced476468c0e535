/*
 * Holds the process's one set of services and thins out repeated log lines. Every set passes
 * through withStandIns before it is stored, the initial empty one included. The log limiter keeps
 * a time for each kind, and drops them all when the installed console changes.
 */
#include "platform/Services.h"

#include <chrono>
#include <map>
#include <string>

#include "platform/UnavailablePorts.h"

namespace twk::platform {

namespace {
Services withStandIns(Services services) {
    fillUnavailablePorts(services);
    return services;
}

Services& storage() {
    static Services installed = withStandIns({});
    return installed;
}
}  // namespace

Services& services() { return storage(); }

Services installServices(Services replacement) {
    // Moved out before the new set goes in, so the caller can install it again later.
    Services previous = std::move(storage());
    storage() = withStandIns(std::move(replacement));
    return previous;
}

namespace {
using SpellTimes = std::map<std::string, std::chrono::steady_clock::time_point, std::less<>>;

// When each kind's spell last had a line. Kept with the console they were
// written to: a new console (a test's, a new run's) begins with every spell
// over.
SpellTimes& spells() {
    static const Console* owner = nullptr;
    static SpellTimes last;
    Console* current = services().console.get();
    if (current != owner) {
        owner = current;
        last.clear();
    }
    return last;
}
}  // namespace

// Forgetting the kind makes its next oncePerSpell answer true, however recent the last one was.
void endSpell(std::string_view kind) {
    auto& last = spells();
    if (const auto it = last.find(kind); it != last.end()) last.erase(it);
}

bool oncePerSpell(std::string_view kind) {
    auto& last = spells();
    const auto now = std::chrono::steady_clock::now();
    const auto quiet = std::chrono::duration<double>(kLogSpellQuietSeconds);
    auto it = last.find(kind);
    const bool newSpell = it == last.end() || now - it->second >= quiet;
    // The time moves on even when the answer is false, so the quiet is measured from the latest
    // call. Calls at 0, 0.6 and 1.2 quiet periods give true, false, false.
    if (it == last.end()) last.emplace(std::string(kind), now);
    else it->second = now;
    return newSpell;
}

void logOncePerSpell(std::string_view kind, const std::string& line) {
    if (oncePerSpell(kind)) log(line);
}

void logUnavailable(std::string_view name) { log(std::string(name) + " is not available"); }

}  // namespace twk::platform
