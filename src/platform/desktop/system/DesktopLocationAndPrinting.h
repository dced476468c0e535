#pragma once

#include <functional>
#include <memory>

#include "platform/Printing.h"
// Location (GeoClue) lives in a file of its own.
#include "platform/desktop/system/DesktopLocation.h"

typedef struct _GtkWindow GtkWindow;

namespace twk::platform {
class Console;
}

namespace twk::platform::desktop {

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
