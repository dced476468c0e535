/*
 * Checks how configured entries become the app's shortcuts and what choosing one does. Items are
 * built from the configuration, their labels are compared with the installed ones, and the
 * platform's list is written only when the two differ. A choice goes the other way: its type is
 * looked up among the configured labels and the entry's URL is opened. The tests count writes on
 * the fake platform to tell a skipped installation from a repeated one.
 */
#include "AppShortcuts.h"

#include "TwkSchemeHandler.h"
#include "app/CoreFixture.h"
#include "core/TarnwickCore.h"

namespace twk::app::testing {
namespace {

using platform::ShortcutItem;

class Shortcuts : public CoreTest {
protected:
    void configureShortcuts(std::vector<core::AppShortcutData> entries) {
        configure().appShortcuts = std::move(entries);
    }
    // Type and title both carry the label, just as the items built from the configuration do.
    static std::vector<ShortcutItem> installed(std::initializer_list<const char*> types) {
        std::vector<ShortcutItem> items;
        for (const char* type : types) items.push_back({.type = type, .localizedTitle = type});
        return items;
    }
};

// Both the count and the labels matter. Home twice has the right count of two but lacks Shop, so
// it needs an update.
TEST_F(Shortcuts, UpdateRuleComparesLabelSetsNotOrder) {
    configureShortcuts({{"Home", "https://site.test/", "icons/home.png"}, {"Shop", "https://site.test/shop", {}}});
    struct Case {
        std::vector<ShortcutItem> existing;
        bool update;
    } cases[] = {
        {installed({"Home", "Shop"}), false},
        {installed({"Shop", "Home"}), false},  // another order
        {installed({"Home"}), true},
        {installed({"Home", "Shop", "Old"}), true},
        {installed({"Home", "Other"}), true},
        {installed({"Home", "Home"}), true},  // same count, one label missing
        {{}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(shouldUpdateAppShortcut(c.existing), c.update) << c.existing.size();
}

// Three items are built, but only Home has a label to count. One installed Home therefore matches,
// while the three items that setup installs do not match a count of one, and the second call
// writes again.
TEST_F(Shortcuts, EntryWithoutLabelIsDroppedFromTheCountSoEveryLaunchReinstalls) {
    configureShortcuts({{"Home", "https://site.test/", {}}, {std::nullopt, "https://site.test/x", {}}, {"", {}, {}}});
    const auto built = getUpdatedAppShortcuts();
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(built[1].type, "");
    EXPECT_EQ(built[1].localizedTitle, "");
    EXPECT_FALSE(shouldUpdateAppShortcut(installed({"Home"})));
    setupAppShortCut();
    setupAppShortCut();
    EXPECT_EQ(platform.shortcuts->writes, 2);  // three installed, one label counted
}

// A configuration without shortcuts and one with an empty list both leave the installed items
// alone, so Old survives until a real entry replaces it.
TEST_F(Shortcuts, InstallationFollowsTheRuleAndEmptyConfigurationKeepsEarlierOnes) {
    platform.shortcuts->items = installed({"Old"});
    configure();
    setupAppShortCut();
    configureShortcuts({});
    setupAppShortCut();
    EXPECT_EQ(platform.shortcuts->writes, 0);
    EXPECT_EQ(platform.shortcuts->items, installed({"Old"}));

    configureShortcuts({{"Home", "https://site.test/", "a/b/home.png"}});
    setupAppShortCut();
    ASSERT_EQ(platform.shortcuts->writes, 1);
    EXPECT_EQ(platform.shortcuts->items, (std::vector<ShortcutItem>{{"Home", "Home", std::nullopt, "home.png"}}));
    // Only the icon changed: not re-installed.
    configureShortcuts({{"Home", "https://site.test/other", "new.png"}});
    setupAppShortCut();
    EXPECT_EQ(platform.shortcuts->writes, 1);
}

// The name is split at slashes and empty parts are dropped: a/b/ leaves a and b and gives b, while
// /// leaves nothing and gives an empty name.
TEST_F(Shortcuts, IconIsTheLastNonEmptyPartOfTheFileName) {
    struct Case {
        const char* fileName;
        const char* icon;
    } cases[] = {
        {"home.png", "home.png"}, {"a/b/c.png", "c.png"}, {"a/b/", "b"}, {"//x//", "x"}, {"", ""}, {"///", ""}};
    for (const auto& c : cases) EXPECT_EQ(shortcutIconName(c.fileName), c.icon) << c.fileName;
}

// Labels are compared with case, and the first of two equal ones wins. An entry without a URL is
// not handled, but one with an empty URL is and posts the empty text.
TEST_F(Shortcuts, ChoiceOpensTheFirstMatchingEntrysUrl) {
    std::vector<std::string> opened;
    auto token = platform::notificationCenter().addObserver(
        core::NotificationNames::openUrl,
        [&](const platform::Notification& note) { opened.push_back(note.userInfo["openUrl"]); });
    EXPECT_FALSE(handleShortCutItem({.type = "Home"}));  // no configuration
    configureShortcuts({{"Home", "https://site.test/1", {}},
                        {"Home", "https://site.test/2", {}},
                        {"Inbox", "twk://notification-screen?title=Inbox", {}},
                        {"NoUrl", std::nullopt, {}},
                        {"Empty", "", {}},
                        {std::nullopt, "https://site.test/unlabelled", {}}});
    struct Case {
        const char* type;
        bool handled;
    } cases[] = {{"Home", true}, {"home", false}, {"NoUrl", false}, {"Empty", true}, {"", false}, {"Inbox", true}};
    for (const auto& c : cases) EXPECT_EQ(handleShortCutItem({.type = c.type}), c.handled) << c.type;
    // Three choices are handled but two are posted, because the twk link of Inbox goes to the
    // scheme handler, as the next checks show.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://site.test/1", ""}));
    EXPECT_TRUE(TwkSchemeHandler::shared().showNotificationScreen.get());
    EXPECT_EQ(TwkSchemeHandler::shared().notificationScreenConfig.title, "Inbox");
    // The observer appends to a local list, so it is removed before that list goes away.
    platform::notificationCenter().removeObserver(token);
}

}  // namespace
}  // namespace twk::app::testing
