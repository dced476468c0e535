/*
 * Drives the chat module from both of its inputs, page actions and application events, and checks
 * the scripts it posts to the chat web view and the screen it presents. The configuration has to
 * be in place before the module or the button is created. Events carry no data themselves: the
 * device token or notification response is first stored in TarnwickCore's static fields, then the
 * event is sent. Messages go through the main queue, so a test runs the queue before reading them.
 * The second half covers the button, whose tap script sends the same "showConversation" action the
 * module handles.
 */
#include <gtest/gtest.h>

#include "TarnwickScreens/Components/MurmelWidget.h"
#include "TarnwickVantlyMurmelSDK/TarnwickVantlyMurmelSDK.h"
#include "app/VantlyMurmel/MurmelFixture.h"
#include "core/TarnwickBridge.h"
#include "core/TarnwickCore.h"
#include "ui/Accessibility.h"
#include "ui/headless/HeadlessHost.h"

namespace twk::app::murmel::testing {
namespace {

using core::TarnwickCore;
using Event = TarnwickCore::ApplicationDelegatesEvent;
namespace Option = platform::NotificationAuthorizationOption;

// Scripts are compared character by character, so the leading spaces are part of the expected
// text. An expected script is this start, the JSON message, then kOrigin.
const std::string kPost = "         window.postMessage(";
const std::string kOrigin = ", 'https://widget.vantly-murmel.com')";

class ChatBridgeTest : public MurmelTest {
protected:
    ChatBridgeTest() { TarnwickCore::viewController = std::make_shared<int>(0); }

    // Call it before launch(), because the widget id decides whether the module builds anything.
    // The returned reference is the configuration in use, with murmelData already filled, so a
    // caller can set further fields on it before launching.
    core::TarnwickConfigData& chat(std::optional<std::string> widgetId, std::optional<bool> active) {
        auto& config = configure();
        core::MurmelData data;
        data.active = active;
        data.data = core::MurmelWidgetConf{};
        data.data->widgetId = std::move(widgetId);
        config.murmelData = data;
        return config;
    }
    // Runs the queue until nothing is pending, so work the module put off while being made is
    // finished when the test goes on.
    std::shared_ptr<TarnwickVantlyMurmelSDK> launch() {
        auto module = TarnwickVantlyMurmelSDK::make();
        platform.runUntilIdle();
        return module;
    }
    void action(nlohmann::json body) { TarnwickCore::notifyJSInterfaceCall(body); }
    // advance(0) runs what is already due without moving the clock. The result holds every script
    // since the web view was made, not just those from the last action.
    std::vector<std::string> posted(const std::shared_ptr<TarnwickVantlyMurmelSDK>& module) {
        advance(0);
        return scripts(module->vantlyMurmel->webView());
    }
};

// A missing and an empty id are treated alike. The launch event sent afterwards proves that nobody
// listens: no authorization is requested and no web view is made, even though the chat is marked
// active.
TEST_F(ChatBridgeTest, WithoutAWidgetIdNothingIsBuiltRegisteredOrObserved) {
    for (const auto& id : {std::optional<std::string>(), std::optional<std::string>("")}) {
        chat(id, true);
        auto module = launch();
        EXPECT_FALSE(module->vantlyMurmel);
        EXPECT_FALSE(core::TarnwickBridge::shared().isRegistered(module.get()));
        EXPECT_EQ(platform.notifications->observerCount(core::NotificationNames::tarnwickInterface), 0u);
    }
    TarnwickCore::notifyApplicationDelegates(Event::applicationDidFinishLaunchingWithOptions);
    EXPECT_TRUE(platform.userNotifications->authorizationRequests.empty());
    EXPECT_EQ(platform.webViews->madeCount(), 0u);
}

TEST_F(ChatBridgeTest, TheRegistryKeepsTheModuleWhichLoadsTheConfiguredChatPage) {
    chat("W 1", true).murmelData->widgetUrl = "http://127.0.0.1:9/chat/";
    // The temporary shared pointer from launch() is gone when this statement ends. lock() can only
    // succeed because something else, here the registry, owns the module.
    std::weak_ptr<TarnwickVantlyMurmelSDK> weak = launch();
    auto module = weak.lock();
    ASSERT_TRUE(module && module->vantlyMurmel);
    EXPECT_TRUE(core::TarnwickBridge::shared().isRegistered(module.get()));
    // The id is percent-encoded, "W 1" becoming "W%201", and the token and chat id that are not
    // known yet are sent as the word null.
    EXPECT_EQ(recording(module->vantlyMurmel->webView())->loads().at(0).url,
              "http://127.0.0.1:9/chat/?token=null&clientId=W%201&chatId=null&domain=vantly-murmel.com");
}

TEST_F(ChatBridgeTest, PageActionsBecomeChatMessages) {
    chat("W1", true);
    auto module = launch();
    const std::string login = kPost + R"({"type":"vantly_murmel","login":)";
    struct Case {
        nlohmann::json body;
        std::vector<std::string> scripts;  // posted at 0 ms
    };
    // login needs externalUserId as a non-empty string, otherwise nothing is posted. setUser needs
    // no field at all and leaves externalUserId out even when it is given. Optional fields of the
    // wrong type are skipped, as with name 5, and action names must match in letter case.
    const std::vector<Case> cases = {
        {{{"action", "login"}, {"name", "Ann"}, {"email", "a@x"}, {"phoneNumber", "1"}, {"externalUserId", "u1"}},
         {login + R"({"email":"a@x","name":"Ann","phoneNumber":"1","externalUserId":"u1"}})" + kOrigin}},
        {{{"action", "login"}, {"externalUserId", "u1"}, {"name", 5}},
         {login + R"({"externalUserId":"u1"}})" + kOrigin}},
        {{{"action", "login"}, {"name", "Ann"}}, {}},
        {{{"action", "login"}, {"externalUserId", ""}}, {}},
        {{{"action", "login"}, {"externalUserId", 7}}, {}},
        {{{"action", "login"}, {"externalUserId", "  "}}, {}},  // passed on, refused by the component
        {{{"action", "setUser"}, {"name", "Ann"}, {"externalUserId", "u1"}}, {login + R"({"name":"Ann"}})" + kOrigin}},
        {{{"action", "setUser"}}, {login + "{}}" + kOrigin}},
        {{{"action", "logout"}}, {kPost + R"({"type":"vantly_murmel","logout":true})" + kOrigin}},
        {{{"action", "Logout"}}, {}},
        {{{"action", "setToken"}}, {}},
        {{{"action", "setToken"}, {"token", 12}}, {}},
    };
    // Number of scripts already checked. As posted() returns the whole history, the tail from this
    // index is what the current row added; a row that posts nothing leaves it unchanged.
    std::size_t seen = 0;
    for (const auto& k : cases) {
        action(k.body);
        const auto all = posted(module);
        const std::vector<std::string> fresh(all.begin() + static_cast<long>(seen), all.end());
        EXPECT_EQ(fresh, k.scripts) << k.body;
        seen = all.size();
    }
    // An empty token is passed on, while the missing and the numeric token in the table are not.
    // The clock moves 10 seconds before the check, so a message queued with a delay is out as
    // well.
    action({{"action", "setToken"}, {"token", ""}});
    advance(10);
    EXPECT_EQ(posted(module).back(), kPost + R"({"type":"vantly_murmel","apnsToken":""})" + kOrigin);

    EXPECT_FALSE(window->presented.get());
    // Presented within the call, with no queue run in between.
    action({{"action", "showConversation"}});
    EXPECT_EQ(window->presented.get(), module->vantlyMurmel->chatScreen());
}

TEST_F(ChatBridgeTest, AnInactiveChatIgnoresPageActionsButNotApplicationEvents) {
    // An unset active flag acts like false for page actions. The module is still built, since that
    // depends on the widget id.
    chat("W1", std::nullopt);
    auto module = launch();
    action({{"action", "showConversation"}});
    action({{"action", "logout"}});
    EXPECT_FALSE(window->presented.get());
    EXPECT_TRUE(posted(module).empty());

    // Set before the event, which only names what happened. Each byte becomes two digits with its
    // leading zero kept, so 00 0A BC FF is posted as "000ABCFF".
    TarnwickCore::deviceToken = std::vector<std::uint8_t>{0x00, 0x0A, 0xBC, 0xFF};
    TarnwickCore::notifyApplicationDelegates(Event::applicationDidRegisterForRemoteNotificationsWithDeviceToken);
    advance(10);
    EXPECT_EQ(posted(module),
              std::vector<std::string>{kPost + R"({"type":"vantly_murmel","apnsToken":"000ABCFF"})" + kOrigin});

    TarnwickCore::unNotificationResponse = nlohmann::json{{"userInfo", {{"fromMurmel", true}}}};
    TarnwickCore::notifyApplicationDelegates(Event::userNotificationCenter);
    EXPECT_EQ(window->presented.get(), module->vantlyMurmel->chatScreen());
}

TEST_F(ChatBridgeTest, TheLaunchEventAsksForNotificationsUnlessTheConfigurationOptsOut) {
    chat("W1", true);
    auto module = launch();
    TarnwickCore::notifyApplicationDelegates(Event::applicationDidFinishLaunchingWithOptions);
    // A body without an action is read as an application event.
    action({{"event", "applicationDidFinishLaunchingWithOptions"}});
    action({{"event", "applicationDidBecomeActive"}});
    const unsigned options = Option::alert | Option::badge | Option::sound;
    // Two requests from three triggers: the application event and the page's launch body ask once
    // each, while applicationDidBecomeActive asks for nothing.
    EXPECT_EQ(platform.userNotifications->authorizationRequests, (std::vector<unsigned>{options, options}));

    // Launched again: a fresh core and app over the same platform.
    app::testing::AppServicesScope relaunched(platform::services());
    // True here means no request at launch. It is set on the live configuration before launch()
    // makes the second module.
    chat("W1", true).onesignalNotificationOptInOptOut = true;
    auto optedOut = launch();
    TarnwickCore::notifyApplicationDelegates(Event::applicationDidFinishLaunchingWithOptions);
    // The platform, and with it the recorded list, outlived the relaunch. Still two entries means
    // the second launch added none.
    EXPECT_EQ(platform.userNotifications->authorizationRequests.size(), 2u);
}

TEST_F(ChatBridgeTest, OnlyATappedChatNotificationOpensTheChat) {
    chat("W1", true);
    auto module = launch();
    // Only the boolean true opens the chat. The string "true", false and an absent key do not, and
    // neither does an event with no stored response.
    for (const auto& payload :
         {nlohmann::json{{"fromMurmel", "true"}}, nlohmann::json{{"fromMurmel", false}}, nlohmann::json::object()}) {
        TarnwickCore::unNotificationResponse = nlohmann::json{{"userInfo", payload}};
        TarnwickCore::notifyApplicationDelegates(Event::userNotificationCenter);
    }
    TarnwickCore::unNotificationResponse.reset();
    TarnwickCore::notifyApplicationDelegates(Event::userNotificationCenter);
    EXPECT_FALSE(window->presented.get());
    // No window to show it in: nothing.
    platform.windows->windowList.clear();
    TarnwickCore::unNotificationResponse = nlohmann::json{{"userInfo", {{"fromMurmel", true}}}};
    TarnwickCore::notifyApplicationDelegates(Event::userNotificationCenter);
    EXPECT_FALSE(window->presented.get());
}

TEST(ChatBridgeHex, TwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(hexToken({}), "");
    EXPECT_EQ(hexToken({0x00, 0x01, 0x7f, 0xa0, 0xff}), "00017FA0FF");
}

// --- the chat button ---------------------------------------------------------------

class ChatButtonTest : public MurmelTest {
protected:
    // Fills the configuration for one button. Without a regex the page setting stays unset, which
    // differs from an empty pattern: no setting means the button is not limited to certain pages.
    void button(std::optional<bool> active, std::optional<std::string> regex,
                std::optional<core::MurmelWidgetPosition> position = std::nullopt,
                std::optional<std::string> fileName = std::nullopt) {
        auto& config = configure();
        core::MurmelData data;
        data.active = active;
        data.data = core::MurmelWidgetConf{};
        data.data->fileName = std::move(fileName);
        data.data->iconPosition = position;
        if (regex) data.data->pageSetting = core::WidgetPageSetting{regex};
        config.murmelData = data;
    }
};

TEST_F(ChatButtonTest, ShowsOnPagesThePatternMatchesAnywhereWhileActive) {
    struct Case {
        std::optional<bool> active;
        std::optional<std::string> regex;
        std::optional<std::string> url;
        bool shown;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "https://a.test/", false},
        {false, ".*", "https://a.test/", false},
        {true, std::nullopt, std::nullopt, false},
        {true, std::nullopt, "https://a.test/", true},
        {true, "/help/", "https://a.test/help/faq", true},
        {true, "/help/", "https://a.test/shop", false},
        {true, "^https://a\\.test/$", "https://a.test/", true},
        {true, "(unbalanced", "https://a.test/", false},
    };
    for (const auto& k : cases) {
        // The button reads its settings once: each case is a fresh app.
        app::testing::AppServicesScope fresh(platform::services());
        button(k.active, k.regex);
        EXPECT_EQ(MurmelWidget::shouldShow(k.url), k.shown) << k.regex.value_or("<none>") << " " << k.url.value_or("");
    }
    // One line from the single broken pattern. The console belongs to the platform shared by all
    // rows, so this would also catch an error logged by another row.
    EXPECT_EQ(consoleLines("Error creating regular expression: ").size(), 1u);
}

TEST_F(ChatButtonTest, IconNameAndTheScriptThatOpensTheChat) {
    // The name is the last non-empty part between slashes: "a//b/" gives "b". When no such part
    // exists, as in "///", or no name is configured, the default icon is used.
    const std::vector<std::pair<std::optional<std::string>, std::string>> names = {
        {"icons/chat.png", "chat.png"}, {"chat.png", "chat.png"},  {"a//b/", "b"},
        {"///", "vantly_murmel.png"},   {"", "vantly_murmel.png"}, {std::nullopt, "vantly_murmel.png"}};
    for (const auto& [configured, name] : names) EXPECT_EQ(murmelIconName(configured), name);

    // The button does not call the chat directly. Its script posts this action to the app's
    // message handler, where it arrives like any other page action, so the action name has to
    // match the one the chat module handles.
    EXPECT_EQ(loadWidgetScript(),
              "           window.webkit.messageHandlers.tarnwickInterface.postMessage({\n"
              "                                       action:\"showConversation\"\n"
              "                                   })");
    auto web = std::make_shared<RecordingWebView>();
    MurmelWidget::loadWidget(*web);
    EXPECT_EQ(scripts(web), std::vector<std::string>{loadWidgetScript()});
}

TEST_F(ChatButtonTest, TheIconSitsByItsPositionAndTapsOpenTheChat) {
    using P = core::MurmelWidgetPosition;
    // Spacers in order top, left (in the row), right, bottom.
    const std::vector<std::pair<std::optional<P>, std::size_t>> spacers = {
        {P::BOTTOM_LEFT, 2}, {P::LEFT_CENTER, 3}, {P::BOTTOM_RIGHT, 2}, {P::RIGHT_CENTER, 3},
        {P::TOP_LEFT, 2},    {P::TOP_RIGHT, 2},   {P::unlisted, 0},     {std::nullopt, 0}};
    // Spacers push the icon away from the sides they stand on. LEFT_CENTER needs top, right and
    // bottom, so three, and BOTTOM_LEFT only top and right, so two. An unlisted or missing
    // position gets none but still draws the icon.
    for (const auto& [position, count] : spacers) {
        app::testing::AppServicesScope fresh(platform::services());
        button(true, std::nullopt, position, "icons/chat.png");
        int taps = 0;
        ui::HeadlessHost host(platform, ui::Node(MurmelWidget({.onClick = [&] { ++taps; }})));
        // Lets the host finish its pending work before the tree is queried.
        host.settle();
        EXPECT_EQ(host.count(ui::byKind(ui::NodeKind::spacer)), count);
        const auto& icon = host.find(ui::byId(kMurmelWidgetId));
        std::vector<std::pair<ui::EdgeSet, double>> paddings;
        // A padding without a length is recorded as -1, which cannot equal the expected 15. The
        // order in the list is checked too, horizontal before bottom.
        for (const auto& p : icon.all<ui::Padding>()) paddings.emplace_back(p->edges, p->length.value_or(-1));
        EXPECT_EQ(paddings, (std::vector<std::pair<ui::EdgeSet, double>>{{ui::horizontalEdges, 15},
                                                                         {ui::EdgeSet{ui::Edge::bottom}, 15}}));
        EXPECT_EQ(icon.modifier<ui::Frame>()->width, 65);
        EXPECT_EQ(ui::accessibleName(icon), "Chat") << "what it opens, not its icon's file";
        host.tap(ui::byId(kMurmelWidgetId));
        host.tap(ui::byId(kMurmelWidgetId));
        // Each tap has to reach onClick, so a second tap is not swallowed.
        EXPECT_EQ(taps, 2);
        EXPECT_TRUE(host.exists(ui::where("the configured icon", [](const ui::Node& n) {
            return n.kind() == ui::NodeKind::image && n.args<ui::ImageArgs>().name == "chat.png" &&
                   n.args<ui::ImageArgs>().contentMode == ui::ContentMode::fit;
        })));
    }
    // Without a widget record the button draws nothing.
    core::MurmelData noWidget;
    // Active alone is not enough to draw the button.
    noWidget.active = true;
    configure().murmelData = noWidget;
    ui::HeadlessHost host(platform, ui::Node(MurmelWidget({})));
    EXPECT_FALSE(host.exists(ui::byId(kMurmelWidgetId)));
}

}  // namespace
}  // namespace twk::app::murmel::testing
