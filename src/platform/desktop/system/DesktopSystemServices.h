#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/SystemServices.h"
#include "platform/desktop/GObjectPtr.h"

typedef struct _GtkApplication GtkApplication;

namespace twk::platform {
class Console;
}

namespace twk::platform::desktop {

// The scheme of `url` in lower case, when the text begins with one; the rest
// of the text is taken as it is (a site's address may hold what a strict
// parser refuses, "50%off" or "a|b").
std::optional<std::string> urlScheme(const std::string& url);
// Whether a URL may be handed to another application: it has a scheme, is not
// a local file, and is printable ASCII without blanks, as every address of a
// web engine is. A page decides which links leave the app, so a file URL
// would let it start whatever handles some file on this machine, and a blank
// or a line break could make one text two for the program that reads it;
// such links stay here.
bool mayHandToSystem(const std::string& url);

// The system around the app on a Linux desktop.
//
// - URLs open with the user's default handler for their scheme
//   (launchDefaultApplication: the handler runs with the file-creation mask
//   the user started the app with; a failure is a console line). canOpenUrl
//   says whether the desktop has a default handler for the scheme. In test
//   mode (`openUrlRecord`) every URL that would be opened is appended to that
//   file, one line each, and every scheme counts as handled.
// - There is no settings page: the desktop has no per-application page in its
//   settings, and this app has no preferences screen of its own, so the
//   settings URL is empty and opening the settings page does nothing.
// - Keeping the screen on holds an idle inhibitor of the GTK application
//   (gtk_application_inhibit with the idle flag) until it is turned off. A
//   session that refuses the inhibitor (no session manager) leaves the flag as
//   set and writes one console line.
class DesktopSystemServices final : public SystemServices {
public:
    struct Options {
        std::shared_ptr<Console> console{};
        std::function<GtkApplication*()> application{};  // null while there is none
        std::optional<std::filesystem::path> openUrlRecord{};
    };

    explicit DesktopSystemServices(Options options);
    ~DesktopSystemServices() override;
    DesktopSystemServices(const DesktopSystemServices&) = delete;
    DesktopSystemServices& operator=(const DesktopSystemServices&) = delete;

    bool canOpenUrl(const std::string& url) const override;
    void openUrl(const std::string& url) override;
    std::string openSettingsUrlString() const override { return {}; }
    void setIdleTimerDisabled(bool disabled) override;
    bool isIdleTimerDisabled() const override { return disabled_; }

    // The cookie of the idle inhibitor held, 0 when none is.
    unsigned inhibitCookie() const { return cookie_; }

private:
    void log(const std::string& line) const;
    void release();

    Options options_;
    bool disabled_ = false;
    GObjectPtr<GtkApplication> inhibitedOn_;
    unsigned cookie_ = 0;
};

}  // namespace twk::platform::desktop
