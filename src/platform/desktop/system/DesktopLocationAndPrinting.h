#pragma once

#include <functional>
#include <memory>

#include "platform/LocationServices.h"
#include "platform/Printing.h"

typedef struct _GtkWindow GtkWindow;

namespace twk::platform {
class Console;
}

namespace twk::platform::desktop {

// Linux has no location source without an extra system service (none is on
// these machines), so location services report themselves switched off and
// the app's permission as denied; a manager never delivers a position. Pages
// get the "Location services disabled" answer.
class UnavailableLocationServices final : public LocationServices {
public:
    bool locationServicesEnabled() const override { return false; }
    LocationAuthorizationStatus authorizationStatus() const override { return LocationAuthorizationStatus::denied; }
    std::shared_ptr<LocationManager> makeLocationManager() override;
};

// The print dialog of the web engine, over the main window.
class GtkPrinting final : public Printing {
public:
    struct Options {
        std::function<GtkWindow*()> mainWindow{};  // null while there is none
        std::shared_ptr<Console> console{};
    };
    explicit GtkPrinting(Options options) : options_(std::move(options)) {}
    void printWebView(WebViewPort& webView, bool animated) override;

private:
    Options options_;
};

}  // namespace twk::platform::desktop
