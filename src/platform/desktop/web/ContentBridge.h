#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/WebView.h"
#include "platform/desktop/GObjectPtr.h"
#include "platform/desktop/system/SerialWorker.h"
#include "platform/desktop/web/PageMessageQueue.h"
#include "platform/desktop/web/WebViewScripts.h"

namespace twk::platform::desktop {

class GtkWebView;

// One user content controller mirrored into one WebKitUserContentManager: its
// user scripts, the page API for its handler names and the bridge world's
// script, and the reports of the bridge world handed on as page messages to
// the controller's handlers or as navigation hints to the view they came from.
// Shared by the views made with that controller and the windows their pages
// opened.
class ContentBridge : public std::enable_shared_from_this<ContentBridge> {
public:
    explicit ContentBridge(std::shared_ptr<UserContentController> controller);
    ~ContentBridge();
    ContentBridge(const ContentBridge&) = delete;
    ContentBridge& operator=(const ContentBridge&) = delete;

    // Follows the controller's changes from now on (a weak reference to this
    // bridge, so it needs the bridge already shared).
    void listen();

    WebKitUserContentManager* manager() const { return manager_.get(); }
    const std::shared_ptr<UserContentController>& controller() const { return controller_; }

    void addView(const std::shared_ptr<GtkWebView>& view);

private:
    void addScript(const std::string& source, WebKitUserContentInjectedFrames frames,
                   WebKitUserScriptInjectionTime time, const char* world);
    void rebuild();
    std::shared_ptr<GtkWebView> attribute(const BridgeReport& report);
    static void onReport(WebKitUserContentManager*, JSCValue* value, gpointer data);
    void receive(JSCValue* value);
    void receiveMessage(const BridgeReport& report, PageMessage& message, JSCValue* text);
    void deliver(BridgeReport report);

    std::shared_ptr<UserContentController> controller_;
    GObjectPtr<WebKitUserContentManager> manager_;
    std::uint64_t listener_ = 0;
    std::vector<std::string> names_;
    std::vector<std::weak_ptr<GtkWebView>> views_;
    // Reads long message texts. Declared after the queue, it goes first: a
    // text being read finishes, and its result finds the queue gone.
    PageMessageQueue messages_;
    SerialWorker reader_{"page-messages"};
};

}  // namespace twk::platform::desktop
