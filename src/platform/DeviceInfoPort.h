#pragma once

#include <functional>
#include <optional>
#include <string>

namespace twk::platform {

class UserDefaults;

// Facts about the device and the user's settings. Callable from any thread.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;

    // The device's name as the system reports it (the host's name, say).
    virtual std::string name() const = 0;
    // The system's version text, such as "12.5".
    virtual std::string systemVersion() const = 0;
    // An identifier of this installation of the app in the 36-character UUID text
    // form. It is the same across restarts of the app; absent when the system
    // cannot provide one.
    virtual std::optional<std::string> installationIdentifier() const = 0;
    // The language code of the current locale ("en", "de"), absent when the
    // locale has none.
    virtual std::optional<std::string> languageCode() const = 0;
    // The identifier of the current time zone ("Europe/Berlin").
    virtual std::string timeZoneIdentifier() const = 0;
};

// The key under which installationIdentifier() is kept in the user defaults.
inline constexpr const char* kInstallationIdentifierKey = "twk.installationIdentifier";

// A random (version 4) UUID in upper-case 8-4-4-4-12 text form.
std::string makeRandomUuid();

// Reads the installation identifier kept in `defaults`; when none is kept (or
// the kept value is not a UUID text), makes one with `generate` and keeps it, so
// the same text comes back for as long as the defaults survive.
std::string storedInstallationIdentifier(UserDefaults& defaults,
                                         const std::function<std::string()>& generate = makeRandomUuid);

// True for a 36-character 8-4-4-4-12 text of hexadecimal digits.
bool isUuidText(const std::string& text);

}  // namespace twk::platform
