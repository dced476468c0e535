/*
 * Hands URLs to other applications and holds the screen on through GTK. canOpenUrl and openUrl
 * both start with mayHandToSystem, so they refuse the same texts, and with openUrlRecord set
 * neither asks the desktop. For the idle inhibitor, cookie_ and inhibitedOn_ are filled together
 * by setIdleTimerDisabled and cleared together by release, which the destructor also runs.
 */
#include "platform/desktop/system/DesktopSystemServices.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/Console.h"
#include "platform/desktop/GObjectPtr.h"
#include "platform/desktop/system/DefaultApplication.h"
#include "platform/desktop/system/TestSettings.h"
#include "platform/values/Characters.h"
#include "platform/values/Url.h"

namespace twk::platform::desktop {

std::optional<std::string> urlScheme(const std::string& url) { return absoluteUrlScheme(url); }

bool mayHandToSystem(const std::string& url) {
    const auto scheme = urlScheme(url);
    if (!scheme || *scheme == "file") return false;
    return isPlainAddressText(url);
}

DesktopSystemServices::DesktopSystemServices(Options options) : options_(std::move(options)) {}

DesktopSystemServices::~DesktopSystemServices() { release(); }

void DesktopSystemServices::log(const std::string& line) const {
    if (options_.console) options_.console->log(line);
}

bool DesktopSystemServices::canOpenUrl(const std::string& url) const {
    if (!mayHandToSystem(url)) return false;
    if (options_.openUrlRecord) return true;
    // The lookup returns a reference the caller owns, so adopt releases it once its presence is
    // known.
    return static_cast<bool>(
        GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(urlScheme(url)->c_str())));
}

void DesktopSystemServices::openUrl(const std::string& url) {
    if (!mayHandToSystem(url)) {
        // On one line, and short: the text may hold line breaks of its own.
        log("Open URL: not handing " + blankedLineBreaks(shortenedText(url, 512)) + " to another application");
        return;
    }
    if (options_.openUrlRecord) {
        // A valid URL has no line breaks; keep the record one line per URL regardless.
        std::string line;
        for (char c : url) line += c == '\n' ? std::string("%0A") : c == '\r' ? std::string("%0D") : std::string(1, c);
        if (!appendLine(*options_.openUrlRecord, line))
            log("Open URL: cannot write " + options_.openUrlRecord->string());
        return;
    }
    GObjectPtr<GAppLaunchContext> context;
    if (GdkDisplay* display = gdk_display_get_default())
        context =
            GObjectPtr<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
    GErrorPtr error;
    if (!launchDefaultApplication(url.c_str(), context.get(), error.out()))
        log("Open URL: cannot open " + url + ": " + (error ? error->message : "no application"));
}

void DesktopSystemServices::setIdleTimerDisabled(bool disabled) {
    // Set before the outcome is known, so isIdleTimerDisabled tells what was asked, not whether an
    // inhibitor is held.
    disabled_ = disabled;
    if (!disabled) {
        release();
        return;
    }
    // A second inhibitor would overwrite the first cookie, which could then not be given back.
    // After a failed attempt cookie_ is still 0, so another call with true tries again.
    if (cookie_ != 0) return;
    GtkApplication* app = options_.application ? options_.application() : nullptr;
    if (!app || !g_application_get_is_registered(G_APPLICATION(app))) {
        log("Keep screen on: there is no running application to hold the screen on");
        return;
    }
    cookie_ = gtk_application_inhibit(app, gtk_application_get_active_window(app), GTK_APPLICATION_INHIBIT_IDLE,
                                      "Keeping the screen on");
    if (cookie_ == 0) {
        log("Keep screen on: the session did not accept the idle inhibitor");
        return;
    }
    // The cookie belongs to the application that issued it, so that one is kept alive until
    // release, whatever options_.application returns by then.
    inhibitedOn_ = GObjectPtr<GtkApplication>::ref(app);
}

void DesktopSystemServices::release() {
    if (cookie_ != 0 && inhibitedOn_) gtk_application_uninhibit(inhibitedOn_.get(), cookie_);
    cookie_ = 0;
    inhibitedOn_.reset();
}

}  // namespace twk::platform::desktop
