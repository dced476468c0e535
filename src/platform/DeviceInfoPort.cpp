/*
 * Makes random UUID texts, checks their shape and keeps one in the user defaults. A kept text that
 * passes the check is returned untouched; otherwise a generated one is stored and then returned.
 */
#include "platform/DeviceInfoPort.h"

#include <cctype>
#include <cstdint>
#include <random>

#include "platform/UserDefaults.h"

namespace twk::platform {

std::string makeRandomUuid() {
    // One engine per thread, seeded on that thread's first call, so concurrent callers share no
    // state and need no lock.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uint64_t high = engine();
    std::uint64_t low = engine();
    high = (high & ~0xF000ull) | 0x4000ull;                // version 4
    low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);  // RFC 4122 variant
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    auto put = [&](std::uint64_t word, int fromNibble, int count) {
        // Nibble 0 is the word's top four bits (shift 60). Nibble 12 of `high` is shifted by 12,
        // which gives the "4" that opens the third group.
        for (int i = fromNibble; i < fromNibble + count; ++i) text += kDigits[(word >> (60 - 4 * i)) & 0xF];
    };
    put(high, 0, 8);
    text += '-';
    put(high, 8, 4);
    text += '-';
    put(high, 12, 4);
    text += '-';
    put(low, 0, 4);
    text += '-';
    put(low, 4, 12);
    return text;
}

bool isUuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::string storedInstallationIdentifier(UserDefaults& defaults, const std::function<std::string()>& generate) {
    if (auto kept = defaults.string(kInstallationIdentifierKey); kept && isUuidText(*kept)) return *kept;
    std::string made = generate();
    defaults.setString(kInstallationIdentifierKey, made);
    return made;
}

}  // namespace twk::platform
