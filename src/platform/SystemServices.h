#pragma once

#include <string>

namespace twk::platform {

// What the app asks of the system around it. Main thread only.
class SystemServices {
public:
    virtual ~SystemServices() = default;

    // Whether some application outside this one handles `url` (an absolute URL text).
    virtual bool canOpenUrl(const std::string& url) const = 0;
    // Hands `url` to the system, which opens it outside the app. Returns at once;
    // the outcome is not reported.
    virtual void openUrl(const std::string& url) = 0;

    // The URL text that opens this application's page in the system settings
    // (the platform's open-settings URL). Opened with openUrl().
    virtual std::string openSettingsUrlString() const = 0;

    // True keeps the screen on: the display does not dim or lock while the app
    // runs. Stays as last set.
    virtual void setIdleTimerDisabled(bool disabled) = 0;
    virtual bool isIdleTimerDisabled() const = 0;
};

}  // namespace twk::platform
