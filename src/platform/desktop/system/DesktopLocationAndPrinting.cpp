/*
 * Prints a web view through GtkWebView's own print call, with the main window as parent or null
 * when none is given; another kind of view is logged.
 */
#include "platform/desktop/system/DesktopLocationAndPrinting.h"

#include <gtk/gtk.h>

#include "platform/Console.h"
#include "platform/desktop/web/GtkWebView.h"

namespace twk::platform::desktop {

void GtkPrinting::printWebView(WebViewPort& webView, bool) {
    auto* gtkView = dynamic_cast<GtkWebView*>(&webView);
    if (!gtkView) {
        if (options_.console) options_.console->log("Print: this web view cannot be printed");
        return;
    }
    gtkView->print(options_.mainWindow ? options_.mainWindow() : nullptr);
}

}  // namespace twk::platform::desktop
