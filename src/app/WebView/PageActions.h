#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "WebView/JSInterfaceEvents.h"

namespace twk::app {

// Where a page action is carried out. A message whose action has no row (an
// unknown name, or no text "action") is none of the app's: the coordinator
// hands it whole to the core, for the add-on modules.
enum class PageActionDestination {
    // The engine's device services, at once, inside the message handler.
    deviceService,
    // Published by the coordinator; the main screen applies it.
    mainScreen,
    // Published by the coordinator; the root view applies it.
    rootView,
};

// What the main screen does for the page actions sent to it. Each row's
// handler has read and checked the payload already. The screen implements
// every member, so a row that needs a new one does not build until the screen
// has it.
class MainScreenActions {
public:
    // `cardJson`: the card's description as the page sent it, still undecoded.
    virtual void showOfferCard(const std::string& cardJson) = 0;
    virtual void hideOfferCard() = 0;
    virtual void setFloatingActionButtonShown(bool shown) = 0;
    virtual void setSpinnerLoaderShown(bool shown) = 0;
    virtual void setStickyFooterShown(bool shown) = 0;
    // `color`: a non-empty colour text.
    virtual void setStatusBarColor(const std::string& color) = 0;
    virtual void reloadWebsite() = 0;

protected:
    ~MainScreenActions() = default;
};

// What the root view does for the page actions sent to it.
class RootViewActions {
public:
    // `data`: the window request's "data" text, none when missing or not a text.
    virtual void openNewWindow(const std::optional<std::string>& data) = 0;
    // Fetches the blob at `url` through the main web view and shares it.
    virtual void shareBlobFile(const std::string& url, const std::string& text) = 0;

protected:
    ~RootViewActions() = default;
};

// One row of the page-action table: the action, where it goes and the handler
// there, which reads the payload (through the PagePayload helpers) and carries
// the action out. A row has exactly its destination's handler, except a
// device-service action some of whose messages belong to the root view: it
// has `forRootView` to tell them and `rootView` to apply them.
struct PageAction {
    // `askingPage`: the origin of the page whose message it is (what its
    // requests count as made from).
    using DeviceServiceHandler = void (*)(const nlohmann::json& body, const std::string& askingPage);
    using MainScreenHandler = void (*)(MainScreenActions& screen, const nlohmann::json& body);
    using RootViewHandler = void (*)(RootViewActions& root, const nlohmann::json& body);

    JSInterfaceEvents event;
    PageActionDestination destination;
    DeviceServiceHandler deviceService = nullptr;
    MainScreenHandler mainScreen = nullptr;
    RootViewHandler rootView = nullptr;
    bool (*forRootView)(const nlohmann::json& body) = nullptr;

    std::string_view name() const { return rawValue(event); }
};

// The row of `event`.
const PageAction& pageAction(JSInterfaceEvents event);
// Every row, in the actions' declaration order.
std::span<const PageAction> pageActions();

// Performs a device-service action and returns true (also when the action was
// dropped for a missing or mistyped payload value); returns false, with no
// effect, for the actions a screen applies: the main screen's, the root view's
// and a "share" of a blob URL with type "file". `data` is the whole message
// body, "action" included; a body that is not an object counts as no body.
// `askingPage` is the origin of the page that posted it (none known: no page's
// cookies go with its downloads). Main thread only. "closeApp" ends the process
// with status 0.
bool isJSEventHandled(JSInterfaceEvents event, const nlohmann::json& data, const std::string& askingPage = {});

// Apply a published action when it is the main screen's (the root view's);
// answer whether it was. `body` is the published message body.
bool applyOnMainScreen(JSInterfaceEvents event, const nlohmann::json& body, MainScreenActions& screen);
bool applyOnRootView(JSInterfaceEvents event, const nlohmann::json& body, RootViewActions& root);

}  // namespace twk::app
