/*
 * Screens loads before they reach the engine and decides which frames count as the page's own.
 */
#include "platform/WebViewPort.h"

#include "platform/Services.h"

namespace twk::platform {

void WebViewPort::load(const UrlRequest& request) {
    if (request.url && isJavaScriptUrl(*request.url)) {
        log("load: refused a javascript: URL");
        return;
    }
    loadRequest(request);
}

bool isMainFrameOrSameOrigin(const FrameInfo& frame, const WebViewPort& webView) {
    // Must precede the main-frame test, which would otherwise accept the main frame of such a
    // window.
    if (webView.openedByForeignFrame()) return false;
    if (frame.isMainFrame) return true;
    const auto mainUrl = webView.url();
    return mainUrl && isSameOrigin(frame.securityOrigin, originOfUrl(*mainUrl));
}

bool isFromMainFrameOrSameOrigin(const ScriptMessage& message) {
    const auto webView = message.webView.lock();
    if (webView) return isMainFrameOrSameOrigin(message.frame, *webView);
    // With the web view gone, there is no main document to compare origins with.
    return message.frame.isMainFrame;
}

}  // namespace twk::platform
