/*
 * Checks the table that maps page actions to handlers. The first test compares the table with the
 * enum's cases, the second sends one shared body through each row, and the third sends
 * hand-written bodies and compares the exact calls they cause. RecordingScreens stands in for the
 * main screen and the root view, so a test reads what happened from its text lines, not from real
 * screens. The apply functions also return whether they acted, and the second test holds that
 * result against the recorded lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebView/PageActions.h"

using namespace twk::app;
using nlohmann::json;

namespace {

using D = PageActionDestination;

// Both screens' sides, writing one line per call.
struct RecordingScreens final : MainScreenActions, RootViewActions {
    // Lines stay in call order and are never cleared, so each row or case needs a fresh recorder.
    std::vector<std::string> calls;

    void showOfferCard(const std::string& cardJson) override { calls.push_back("showOfferCard " + cardJson); }
    void hideOfferCard() override { calls.push_back("hideOfferCard"); }
    void setFloatingActionButtonShown(bool shown) override { calls.push_back(flag("floatingActionButton", shown)); }
    void setSpinnerLoaderShown(bool shown) override { calls.push_back(flag("spinnerLoader", shown)); }
    void setStickyFooterShown(bool shown) override { calls.push_back(flag("stickyFooter", shown)); }
    void setStatusBarColor(const std::string& color) override { calls.push_back("statusBarColor " + color); }
    void reloadWebsite() override { calls.push_back("reloadWebsite"); }
    void openNewWindow(const std::optional<std::string>& data) override {
        // The marker keeps a request without data apart from one whose data is an empty text.
        calls.push_back("openNewWindow " + data.value_or("<none>"));
    }
    void shareBlobFile(const std::string& url, const std::string& text) override {
        calls.push_back("shareBlobFile " + url + " text=" + text);
    }

    // Wrapping `what` in a std::string first makes + join text rather than add pointers:
    // flag("stickyFooter", false) gives "stickyFooter hidden".
    static std::string flag(const char* what, bool shown) { return std::string(what) + (shown ? " shown" : " hidden"); }
};

// A body every row's handler finds well formed.
const json kFullBody = {{"data", "{}"},   {"color", "#112233"}, {"show", true}, {"url", "blob:https://site.test/1"},
                        {"type", "file"}, {"text", "Hi"}};

}  // namespace

TEST(PageActions, EveryActionHasOneRowWithTheHandlerOfItsDestination) {
    const auto& actions = twk::core::EnumCases<JSInterfaceEvents>::values;
    // Equal sizes, together with the lookup of each case below, rule out a spare or doubled row:
    // with as many rows as cases, and each case finding its own, none is left over.
    ASSERT_EQ(pageActions().size(), actions.size());
    for (const auto& [event, name] : actions) {
        const PageAction& row = pageAction(event);
        EXPECT_EQ(row.event, event) << name;
        EXPECT_EQ(row.name(), name);
        // The round trip from name to event matters because pages send the name as text, and the
        // third test finds its event the same way.
        EXPECT_EQ(jsInterfaceEvent(row.name()), event) << name;
        // Only the pointer for the row's own destination is checked. With no default branch, a
        // compiler can warn here when a destination is added.
        switch (row.destination) {
            case D::deviceService: EXPECT_NE(row.deviceService, nullptr) << name; break;
            case D::mainScreen: EXPECT_NE(row.mainScreen, nullptr) << name; break;
            case D::rootView: EXPECT_NE(row.rootView, nullptr) << name; break;
        }
    }
}

// A published action is applied by the screen its row names and by no other,
// and a well-formed body always does something there.
TEST(PageActions, APublishedActionReachesOnlyTheScreenItsRowNames) {
    for (const PageAction& row : pageActions()) {
        // Two recorders, made anew for each row, show which side acted; a shared one could not
        // tell a main screen call from a root view call.
        RecordingScreens mainScreen, rootView;
        const bool onMain = applyOnMainScreen(row.event, kFullBody, mainScreen);
        const bool onRoot = applyOnRootView(row.event, kFullBody, rootView);
        EXPECT_EQ(onMain, row.destination == D::mainScreen) << row.name();
        // A device action may leave some of its messages to the root view.
        EXPECT_EQ(onRoot, row.destination == D::rootView || row.forRootView != nullptr) << row.name();
        // The returned flag must agree with the effect: true means exactly one recorded call,
        // false means none. A device row without forRootView therefore leaves both lists empty.
        EXPECT_EQ(mainScreen.calls.size(), onMain ? 1u : 0u) << row.name();
        EXPECT_EQ(rootView.calls.size(), onRoot ? 1u : 0u) << row.name();
    }
}

TEST(PageActions, ScreenRowsTakePayloadValuesOnlyWithTheirType) {
    // An empty `calls` means the body is ignored by both sides.
    struct Case {
        json body;
        std::vector<std::string> calls;
    };
    // Type alone does not decide: an empty color is a string yet changes nothing, and a show of 1
    // or "true" is refused because neither is a boolean. Optional values are more lenient: share
    // with text 7 still goes ahead with an empty text, while share without a url does nothing.
    const std::vector<Case> cases = {
        {{{"action", "showOfferCard"}, {"data", "{\"card\":{}}"}}, {"showOfferCard {\"card\":{}}"}},
        {{{"action", "showOfferCard"}, {"data", {{"card", json::object()}}}}, {}},
        {{{"action", "showOfferCard"}}, {}},
        {{{"action", "hideOfferCard"}, {"data", 1}}, {"hideOfferCard"}},
        {{{"action", "statusBar"}, {"color", "#112233"}}, {"statusBarColor #112233"}},
        {{{"action", "statusBar"}, {"color", ""}}, {}},
        {{{"action", "statusBar"}, {"color", 0x112233}}, {}},
        {{{"action", "showHideStickyFooter"}, {"show", false}}, {"stickyFooter hidden"}},
        {{{"action", "showHideStickyFooter"}, {"show", "true"}}, {}},
        {{{"action", "showHideStickyFooter"}, {"show", 1}}, {}},
        {{{"action", "showSpinnerLoader"}}, {"spinnerLoader shown"}},
        {{{"action", "hideSpinnerLoader"}}, {"spinnerLoader hidden"}},
        {{{"action", "showFloatingActionButton"}}, {"floatingActionButton shown"}},
        {{{"action", "hideFloatingActionButton"}}, {"floatingActionButton hidden"}},
        {{{"action", "retryLoadWebsite"}}, {"reloadWebsite"}},
        {{{"action", "openNewWindow"}, {"data", "{\"openUrl\":\"https://pay.test/\"}"}},
         {"openNewWindow {\"openUrl\":\"https://pay.test/\"}"}},
        // A request without a text still reaches the root view, which shows no window for it.
        {{{"action", "openNewWindow"}, {"data", {{"openUrl", "https://pay.test/"}}}}, {"openNewWindow <none>"}},
        {{{"action", "openNewWindow"}}, {"openNewWindow <none>"}},
        {{{"action", "share"}, {"type", "file"}, {"url", "blob:https://site.test/1"}, {"text", "Hi"}},
         {"shareBlobFile blob:https://site.test/1 text=Hi"}},
        {{{"action", "share"}, {"type", "file"}, {"url", "blob:https://site.test/1"}, {"text", 7}},
         {"shareBlobFile blob:https://site.test/1 text="}},
        {{{"action", "share"}, {"type", "file"}}, {}},
    };
    for (const Case& c : cases) {
        const auto event = jsInterfaceEvent(c.body.at("action").get<std::string>());
        // Stops the test before *event is read, since dereferencing an empty optional is undefined
        // behaviour.
        ASSERT_TRUE(event.has_value()) << c.body.dump();
        // One recorder plays both sides, so a case need not say which screen it belongs to, and a
        // call made by the wrong side as well would show up as an extra line.
        RecordingScreens screens;
        applyOnMainScreen(*event, c.body, screens);
        applyOnRootView(*event, c.body, screens);
        EXPECT_EQ(screens.calls, c.calls) << c.body.dump();
    }
}
