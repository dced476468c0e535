#pragma once

#include <gdk/gdk.h>
#include <glib.h>

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/GObjectPtr.h"
#include "platform/desktop/web/GtkWebView.h"

namespace twk::platform::desktop {

// Runs `fn`, keeping exceptions out of the C frames of GLib and WebKit.
template <class Fn>
void guarded(const char* what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        g_warning("web view: %s failed: %s", what, e.what());
    } catch (...) {
        g_warning("web view: %s failed", what);
    }
}

inline std::string orEmpty(const char* text) { return text ? text : ""; }

// Runs `fn` on a later turn of the main loop (the default main context),
// guarded; any thread may call it.
void runLater(std::function<void()> fn);

// What the views of one factory share: the engine's network session (cookies,
// credentials, cache), the main loop their answers are applied on, and one
// content bridge per user content controller.
struct WebEngineShared : std::enable_shared_from_this<WebEngineShared> {
    explicit WebEngineShared(DesktopWebViewFactory::Options o);

    // Applies an answer on the main loop: at once on the main thread, else
    // through an idle source of the default context.
    void onMain(std::function<void()> fn) const;
    // Runs `fn` on a later turn of the main loop, from any thread.
    void later(std::function<void()> fn) const;

    std::shared_ptr<ContentBridge> bridgeFor(const std::shared_ptr<UserContentController>& controller);

    // The settings of a new view made with `configuration`.
    GObjectPtr<WebKitSettings> newSettings(const WebViewConfiguration& configuration) const;

    DesktopWebViewFactory::Options options;
    GObjectPtr<WebKitNetworkSession> session;
    std::thread::id mainThread = std::this_thread::get_id();
    std::map<const UserContentController*, std::weak_ptr<ContentBridge>> bridges;
    // Every view made, for the app's end to end their pages.
    std::vector<std::weak_ptr<GtkWebView>> views;
    // Set once the pages have been ended: a view whose process then ends
    // tells its delegate nothing (which would load the page again).
    bool pagesEnded = false;
    std::optional<UrlCacheSettings> cache;
    // The app's bound on openings outside, over every view of the factory.
    std::shared_ptr<OutsideOpenings> openings = std::make_shared<OutsideOpenings>();
    // The latest key presses the views saw, held so that no new event takes
    // the place of one: the engine puts a press that the page left unhandled
    // back in the display's queue, the same event, and a view sees it again.
    std::deque<GObjectPtr<GdkEvent, gdk_event_unref, gdk_event_ref>> keyPresses;
};

}  // namespace twk::platform::desktop
