/*
 * Answers questions about the machine the app runs on: host name, system version, language, time
 * zone and an installation identifier. The parsing is done by free functions that take their text
 * or variable lookup as arguments, and the class feeds them the real files, environment and GLib
 * values. The version is worked out once in the constructor, while language and time zone are read
 * again on each call. The installation identifier is fetched from the store on first request and
 * then kept under a mutex.
 */
#include "platform/desktop/system/DesktopDeviceInfo.h"

#include <glib.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/UserDefaults.h"
#include "platform/desktop/GObjectPtr.h"

namespace twk::platform::desktop {

namespace {

bool isKey(const std::string& key) {
    if (key.empty()) return false;
    for (unsigned char c : key)
        if (!std::isupper(c) && !std::isdigit(c) && c != '_') return false;
    return true;
}

// The value part of an assignment; absent when a quote is not closed.
std::optional<std::string> unquote(const std::string& raw) {
    if (raw.empty()) return std::string();
    const char quote = raw.front();
    if (quote != '"' && quote != '\'') {
        // Unquoted: ends at the first blank.
        return raw.substr(0, raw.find_first_of(" \t"));
    }
    // Text after the closing quote is dropped. Between double quotes a backslash is removed only
    // before a quote, backslash, dollar or backtick, so "a\"b\n" gives a"b\n with the last
    // backslash kept; between single quotes every backslash is literal.
    std::string out;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == quote) return out;
        if (quote == '"' && c == '\\' && i + 1 < raw.size() &&
            std::string("\"\\$`").find(raw[i + 1]) != std::string::npos) {
            out += raw[++i];
            continue;
        }
        out += c;
    }
    return std::nullopt;
}

}  // namespace

std::map<std::string, std::string> parseOsRelease(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        std::size_t start = 0;
        while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
        line.erase(0, start);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        if (!isKey(key)) continue;
        // A later assignment of the same key replaces the earlier one, but one with an unclosed
        // quote leaves it standing.
        if (auto value = unquote(line.substr(equals + 1))) values[key] = *value;
    }
    return values;
}

std::string systemVersionFromOsRelease(const std::map<std::string, std::string>& values) {
    for (const char* key : {"VERSION_ID", "BUILD_ID"})
        if (auto it = values.find(key); it != values.end() && !it->second.empty()) return it->second;
    return {};
}

// Cuts at the first territory, encoding or modifier separator and lowercases the rest:
// "pt_BR.UTF-8" gives "pt".
std::optional<std::string> languageCodeFromLocale(const std::string& locale) {
    const std::string language = locale.substr(0, locale.find_first_of("_.@-"));
    if (language.size() < 2 || language.size() > 3) return std::nullopt;  // "C", "POSIX", ""
    std::string code;
    for (unsigned char c : language) {
        if (!std::isalpha(c)) return std::nullopt;
        code += static_cast<char>(std::tolower(c));
    }
    return code;
}

std::optional<std::string> currentLanguageCode(const std::function<const char*(const char*)>& lookup) {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = lookup(variable);
        // The first variable that is set and not empty decides alone: LC_ALL=C with
        // LANG=de_DE.UTF-8 gives no language, not "de".
        if (value && *value) return languageCodeFromLocale(value);
    }
    return std::nullopt;
}

std::string normalizedTimeZoneIdentifier(std::string identifier) {
    if (!identifier.empty() && identifier.front() == ':') identifier.erase(0, 1);
    // The 9 is the length of "zoneinfo/": ":/usr/share/zoneinfo/Europe/Paris" loses its colon
    // above, then everything up to "Europe/Paris".
    if (const auto at = identifier.rfind("zoneinfo/"); at != std::string::npos) identifier.erase(0, at + 9);
    return identifier.empty() ? "UTC" : identifier;
}

DesktopDeviceInfo::DesktopDeviceInfo(Options options) : store_(std::move(options.store)) {
    for (const auto& file : options.osReleaseFiles) {
        std::ifstream in(file);
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        version_ = systemVersionFromOsRelease(parseOsRelease(text.str()));
        // The first file that opens ends the search, even when it names no version, so the order
        // of the list matters.
        break;
    }
}

std::string DesktopDeviceInfo::name() const {
    const char* host = g_get_host_name();
    return host ? host : "";
}

std::optional<std::string> DesktopDeviceInfo::installationIdentifier() const {
    if (!store_) return std::nullopt;
    // Two threads asking first must not make two identifiers.
    std::lock_guard lock(mutex_);
    if (!identifier_) identifier_ = storedInstallationIdentifier(*store_);
    return identifier_;
}

std::optional<std::string> DesktopDeviceInfo::languageCode() const {
    return currentLanguageCode([](const char* name) { return static_cast<const char*>(std::getenv(name)); });
}

std::string DesktopDeviceInfo::timeZoneIdentifier() const {
    const auto zone = GOwned<GTimeZone, g_time_zone_unref>::adopt(g_time_zone_new_local());
    const char* identifier = g_time_zone_get_identifier(zone.get());
    return normalizedTimeZoneIdentifier(identifier ? identifier : "");
}

}  // namespace twk::platform::desktop
