#pragma once

namespace twk::platform {

class WebViewPort;

// The system print dialog.
class Printing {
public:
    virtual ~Printing() = default;
    // Shows the print dialog for the page `webView` shows, over the main window.
    virtual void printWebView(WebViewPort& webView, bool animated) = 0;
};

}  // namespace twk::platform
