#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace twk::platform {

// The controllers a presentation can be shown on: the one that hosts the main
// web view, and the top-most controller of the key window (the key window's
// root controller, followed through whatever it presents).
enum class PresentationHost { mainWebView, keyWindowTop };

// What a caller needs to know of a host before presenting on it.
struct HostInfo {
    Size viewSize;  // bounds of the host's view
};

// Where a presentation that shows as a popover points. Hosts that never show
// popovers ignore it.
struct PopoverAnchor {
    // The rectangle pointed at, in the host view's coordinates.
    Point sourceOrigin;
    Size sourceSize;
    bool permitsArrows = false;
    friend bool operator==(const PopoverAnchor&, const PopoverAnchor&) = default;
};

// One entry of a share sheet: a link (kept as its text), a plain text or a file
// on disk (its path).
struct ShareItem {
    enum class Kind { url, text, file };
    Kind kind = Kind::text;
    std::string value;
    friend bool operator==(const ShareItem&, const ShareItem&) = default;
};

struct ShareSheet {
    std::vector<ShareItem> items;
    std::optional<PopoverAnchor> anchor;
};

struct AlertTextField {
    std::string placeholder;
    std::string text;
    bool secureEntry = false;
};

// One button of an alert. `handler` (optional) is called on the main queue
// after the alert has closed, with the texts of the alert's fields in order.
struct AlertAction {
    enum class Style { defaultStyle, cancel, destructive };
    std::string title;
    Style style = Style::defaultStyle;
    std::function<void(const std::vector<std::string>& fieldTexts)> handler;
};

// An alert-style dialog. An absent title differs from an empty one.
struct Alert {
    std::optional<std::string> title;
    std::optional<std::string> message;
    std::vector<AlertTextField> textFields;
    std::vector<AlertAction> actions;
    std::optional<PopoverAnchor> anchor;
    // The site on whose behalf the alert asks (a login prompt names the server
    // that challenged), shown apart from the message; absent for the app's own.
    std::optional<std::string> origin;
    // Called (optional) on the main thread once the alert is on the screen,
    // where the user can read it: not while it waits its turn behind another
    // dialog or is held back, and never for an alert that is not shown. A
    // scripted answer (test mode) shows it at the moment it answers.
    std::function<void()> onShown;
};

// Modal presentations: the share sheet, alerts and the in-app browser. Called on
// the main thread only. A presentation on a host that does not exist shows
// nothing; the callers that must react to that ask `host()` first.
class Presenter {
public:
    virtual ~Presenter() = default;
    virtual std::optional<HostInfo> host(PresentationHost which) const = 0;
    virtual void presentShareSheet(PresentationHost on, ShareSheet sheet, bool animated) = 0;
    virtual void presentAlert(PresentationHost on, Alert alert, bool animated) = 0;
    // A browser inside the app that shows `url` (an absolute URL text) over the host.
    virtual void presentInAppBrowser(PresentationHost on, const std::string& url, bool animated) = 0;
};

}  // namespace twk::platform
