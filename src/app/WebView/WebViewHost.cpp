/*
 * Wraps the bound web view in a node.
 */
#include "WebView/WebViewHost.h"

namespace twk::app {

ui::Node WebView::body(ui::Context& context) const {
    // Without this, published coordinator changes would not re-evaluate the body.
    context.observe(args_.coordinator);
    return ui::PlatformView("WebView", args_.webView.get());
}

}  // namespace twk::app
