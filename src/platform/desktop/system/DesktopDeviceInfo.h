#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/DeviceInfoPort.h"

namespace twk::platform::desktop {

// The assignments of an os-release file: KEY=value lines, values unquoted or in
// single or double quotes (with \" \\ \$ \` escapes in double quotes); blank
// lines and comments are skipped, malformed lines ignored.
std::map<std::string, std::string> parseOsRelease(const std::string& text);
// The system's version text from those assignments: VERSION_ID ("12"), else
// BUILD_ID (rolling releases), else empty.
std::string systemVersionFromOsRelease(const std::map<std::string, std::string>& values);
// The language code of a POSIX locale name ("de_DE.UTF-8" gives "de");
// absent for the C and POSIX locales and for names that are not a language.
std::optional<std::string> languageCodeFromLocale(const std::string& locale);
// The current locale's language: the first set of LC_ALL, LC_MESSAGES, LANG.
std::optional<std::string> currentLanguageCode(const std::function<const char*(const char*)>& lookup);
// A zone identifier as "Europe/Berlin": GLib reports a TZ value as written
// (":Europe/Berlin", "/usr/share/zoneinfo/Europe/Berlin"); empty gives "UTC".
std::string normalizedTimeZoneIdentifier(std::string identifier);

// Device facts on Linux: the host name, the version from os-release (the
// first of `osReleaseFiles` that exists), the locale's language and the local
// time zone from the environment (through GLib), and an installation
// identifier kept in the user defaults (absent without a store). Any thread.
class DesktopDeviceInfo final : public DeviceInfo {
public:
    struct Options {
        std::shared_ptr<UserDefaults> store{};
        std::vector<std::filesystem::path> osReleaseFiles{"/etc/os-release", "/usr/lib/os-release"};
    };

    explicit DesktopDeviceInfo(Options options);

    std::string name() const override;
    std::string systemVersion() const override { return version_; }
    std::optional<std::string> installationIdentifier() const override;
    std::optional<std::string> languageCode() const override;
    std::string timeZoneIdentifier() const override;

private:
    std::shared_ptr<UserDefaults> store_;
    std::string version_;
    mutable std::mutex mutex_;
    mutable std::optional<std::string> identifier_;
};

}  // namespace twk::platform::desktop
