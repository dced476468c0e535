/*
 * Exercises the rules that pick a configuration entry by matching its pattern against a page URL.
 * Three lookups (tab bar, menu bar, floating button) share the first-match rule, so one table of
 * cases runs through all of them by way of adapters that write a pattern list into the
 * configuration and turn the entry found back into its position. The ad lookup is tested apart,
 * because there the last match wins and the list is a copy. The remaining tests cover how often
 * patterns are compiled and what a pattern that exceeds the time limit does to the walk.
 * Configuration and the regex time limit outlive a single call, so tests that alter them for a
 * moment put them back.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AdMobHandler.h"
#include "CommonUIComponents/BottomNavigationBar.h"
#include "TarnwickScreens/Components/FloatingActionButton.h"
#include "TarnwickScreens/SecondaryNavigation/SecondaryBottomNavBar.h"
#include "Utils/PageRules.h"
#include "app/PageChrome/PageChromeFixture.h"

namespace twk::app::testing {
namespace {

using Patterns = std::vector<std::optional<std::string>>;  // none: an absent entry or pattern

// The three first-match lookups, each configured with `patterns` (an absent
// pattern becomes an absent entry where the list allows one, else an entry
// without pattern), answering the position of the entry found.
struct Lookup {
    const char* name;
    // Replaces the whole list that the lookup reads, so nothing from an earlier case is left
    // behind.
    std::function<void(core::TarnwickConfigData&, const Patterns&)> configure;
    // Recovers the position from a field in which configure stored it, since the lookups return an
    // entry and not an index.
    std::function<std::optional<std::size_t>(const std::optional<std::string>&)> find;
};

// The order matters: the gate test below takes element 0 as the tab bar.
std::vector<Lookup> firstMatchLookups() {
    return {
        {"tab bar",
         [](core::TarnwickConfigData& c, const Patterns& patterns) {
             core::StickyFooter footer;
             // The tab bar answers nothing while this is off, whatever its patterns are.
             footer.enable = true;
             footer.data.emplace();
             // The tab bar's pattern is always present: "absent" becomes one that cannot compile.
             for (std::size_t i = 0; i < patterns.size(); ++i)
                 footer.data->push_back({patterns[i].value_or("("), {}, "#" + std::to_string(i)});
             c.stickyFooter = footer;
         },
         [](const std::optional<std::string>& url) -> std::optional<std::size_t> {
             auto found = getBottomNavData(url);
             if (!found) return std::nullopt;
             // configure gave every entry a colour of the form "#2"; dropping the "#" leaves the
             // position, here 2.
             return std::stoul(found->bgColor->substr(1));
         }},
        {"menu bar",
         [](core::TarnwickConfigData& c, const Patterns& patterns) {
             core::SecondaryFooter footer;
             footer.menus.emplace();
             for (std::size_t i = 0; i < patterns.size(); ++i) {
                 // Both kinds of absence are produced by position: an even one becomes an absent
                 // entry, an odd one an entry without a pattern. For {none, none, "test"},
                 // position 0 is an absent entry, position 1 has no regex, and position 2 is the
                 // one that can match.
                 if (!patterns[i] && i % 2 == 0) {
                     footer.menus->push_back(std::nullopt);
                     continue;
                 }
                 core::SecondaryFooterMenu menu;
                 menu.regex = patterns[i];
                 menu.bgColor = "#" + std::to_string(i);
                 footer.menus->push_back(menu);
             }
             c.secondaryFooter = footer;
         },
         [](const std::optional<std::string>& url) -> std::optional<std::size_t> {
             auto found = getSecondaryBottomNavData(url);
             if (!found) return std::nullopt;
             return std::stoul(found->bgColor->substr(1));
         }},
        {"floating button",
         [](core::TarnwickConfigData& c, const Patterns& patterns) {
             c.floatingActionButtonData.emplace();
             for (std::size_t i = 0; i < patterns.size(); ++i) {
                 // Same alternation as for the menu bar: absent entry at even positions, entry
                 // without a pattern at odd ones.
                 if (!patterns[i] && i % 2 == 0) {
                     c.floatingActionButtonData->push_back(std::nullopt);
                     continue;
                 }
                 core::FABDataItem item;
                 item.regex = patterns[i];
                 // The position travels in the url field here, without a "#", so find parses it
                 // whole.
                 item.url = std::to_string(i);
                 c.floatingActionButtonData->push_back(item);
             }
         },
         [](const std::optional<std::string>& url) -> std::optional<std::size_t> {
             auto found = FloatingActionButton::getFABDataItem(url);
             if (!found) return std::nullopt;
             return std::stoul(*found->url);
         }},
    };
}

class PageRules : public PageChromeTest {};

TEST_F(PageRules, FirstMatchLookupsPickTheFirstEntryWhosePatternOccursInTheUrl) {
    struct Case {
        const char* name;
        Patterns patterns;
        std::optional<std::string> url;
        std::optional<std::size_t> expected;
    };
    // Positions count skipped entries too: with {"(", "site"} the answer is 1, not 0. "^http:"
    // fails on an https URL because the "s" stands where the colon is expected, and "a b" would
    // match "ab" only if white space in patterns were ignored.
    const std::vector<Case> cases = {
        {"absent URL gives nothing, even for a match-all", {".*"}, std::nullopt, std::nullopt},
        {"empty URL selects a pattern matching empty text", {"shop", "^$"}, "", 1},
        {"empty URL selects a match-all", {".*"}, "", 0},
        {"a plain word matches in the host", {"shop"}, "https://shop.site.test/", 0},
        {"a plain word matches in the query", {"shop"}, "https://site.test/?from=shop", 0},
        {"matching is case-sensitive", {"SHOP"}, "https://site.test/shop", std::nullopt},
        {"a pattern that does not compile is passed over", {"(", "site"}, "https://site.test/", 1},
        {"of two matches the earlier wins", {"site", "test"}, "https://site.test/", 0},
        {"absent entries and patterns are passed over", {std::nullopt, std::nullopt, "test"}, "https://site.test/", 2},
        {"no match gives nothing", {"cart", "^http:"}, "https://site.test/", std::nullopt},
        {"anchors hold at the ends of the whole text", {"^https://site\\.test/$"}, "https://site.test/", 0},
        {"white space in a pattern is literal", {"a b"}, "https://site.test/ab", std::nullopt},
    };
    for (const auto& lookup : firstMatchLookups()) {
        for (const auto& c : cases) {
            lookup.configure(config(), c.patterns);
            // The message names both lookup and case, as one table row runs once for each lookup.
            EXPECT_EQ(lookup.find(c.url), c.expected) << lookup.name << ": " << c.name;
        }
    }
}

TEST_F(PageRules, GatesAndAbsentConfigurationGiveNothing) {
    for (const auto& lookup : firstMatchLookups()) {
        lookup.configure(config(), {".*"});
        // Shows first that the lookup does find something, so that the empty answers below come
        // from the change made and not from a broken set-up.
        ASSERT_EQ(lookup.find("https://site.test/"), 0u) << lookup.name;
        // An empty list.
        lookup.configure(config(), {});
        EXPECT_EQ(lookup.find("https://site.test/"), std::nullopt) << lookup.name;
        // A configuration change reaches the next call.
        lookup.configure(config(), {"nomatch", "site"});
        EXPECT_EQ(lookup.find("https://site.test/"), 1u) << lookup.name;
        // No configuration.
        auto saved = core::TarnwickConfig::sharedConfig;
        // Only the shared pointer is cleared; the saved copy keeps the configuration alive, and it
        // must go back before the next lookup is configured.
        core::TarnwickConfig::sharedConfig.reset();
        EXPECT_EQ(lookup.find("https://site.test/"), std::nullopt) << lookup.name;
        core::TarnwickConfig::sharedConfig = saved;
    }
    firstMatchLookups()[0].configure(config(), {".*"});
    // With a match-all pattern in place, the switch alone can explain an empty answer.
    config().stickyFooter->enable = false;
    EXPECT_EQ(getBottomNavData("https://site.test/"), std::nullopt) << "disabled tab bar";
    // Switched on again so that the missing list is the only reason left for finding nothing.
    config().stickyFooter->enable = true;
    config().stickyFooter->data.reset();
    EXPECT_EQ(getBottomNavData("https://site.test/"), std::nullopt) << "tab bar without data";
}

TEST_F(PageRules, TheAdLookupTakesTheLastMatchFromTheListCopiedAtFirstUse) {
    core::AdMobAds ads;
    ads.data = std::vector<core::AdMobData>{
        {"site", "first"}, {"(", "broken"}, {std::nullopt, "no pattern"}, {"test", "last"}, {"cart", "other"}};
    // The list has to be in place before the relay is first used, because the relay keeps the copy
    // it takes then.
    config().admobAds = ads;
    auto& relay = AdMobHandler::shared();
    // Both "site" and "test" occur in this URL and the later entry wins; the next URL contains
    // only "site". The broken pattern and the entry without one are passed over.
    EXPECT_EQ(relay.getMatchingData("https://site.test/")->adId, "last");
    EXPECT_EQ(relay.getMatchingData("https://site.example/")->adId, "first");
    EXPECT_EQ(relay.getMatchingData("https://other.example/"), std::nullopt);

    // Later configuration changes never reach the relay's copy.
    config().admobAds->data->push_back({"example", "added later"});
    // "example" occurs in this URL and stands last, so it would win if the relay read the live
    // list.
    EXPECT_EQ(relay.getMatchingData("https://site.example/")->adId, "first");
}

TEST_F(PageRules, PatternsAreCompiledOncePerConfiguration) {
    PagePatterns patterns;
    Patterns list = {"cart", "checkout", std::nullopt, "shop"};
    // Hands out a pointer into the list, or null for an absent pattern. It captures the list by
    // reference, so the change to list[0] below is seen by the next find.
    auto at = [&](std::size_t i) { return list[i] ? &*list[i] : nullptr; };
    for (const char* url : {"https://a.test/shop", "https://a.test/cart", "https://a.test/"})
        patterns.find(list.size(), at, url, PagePatterns::Winner::first);
    // The count goes up once per list, not once per pattern: three patterns and three searches,
    // one of them without a match, give 1.
    EXPECT_EQ(patterns.compilations(), 1u);
    // The absent pattern at position 2 still counts, which makes "shop" position 3.
    EXPECT_EQ(patterns.find(list.size(), at, "https://a.test/shop", PagePatterns::Winner::first), 3u);

    list[0] = "shop";  // the list changed
    // "shop" now stands at both 0 and 3, and the earlier one is returned; stale patterns would
    // still give 3.
    EXPECT_EQ(patterns.find(list.size(), at, "https://a.test/shop", PagePatterns::Winner::first), 0u);
    EXPECT_EQ(patterns.compilations(), 2u);

    core::TarnwickConfig::shared().loadAppConfig();  // a new configuration (none), the same patterns
    patterns.find(list.size(), at, "https://a.test/", PagePatterns::Winner::first);
    // Equal pattern text is not enough to reuse the compiled list; a newly loaded configuration
    // forces another compilation.
    EXPECT_EQ(patterns.compilations(), 3u);
}

TEST_F(PageRules, ARunawayPatternCountsAsNoMatchAndTheWalkGoesOn) {
    // The limit is static, so it holds for every regex until it is set back at the end of the
    // test.
    platform::Regex::setTimeLimit(1);
    // The nested repeat (a+)+ can split forty letters in a vast number of ways, and the final "!"
    // makes each attempt fail at "$", so a backtracking matcher tries them one after another.
    const std::string url = "https://site.test/" + std::string(40, 'a') + "!";
    for (const auto& lookup : firstMatchLookups()) {
        lookup.configure(config(), {"^https://site\\.test/(a+)+$", "site"});
        // Position 1 shows that running out of time skips just that entry. The check does not stop
        // the test on failure, so the limit below is still restored.
        EXPECT_EQ(lookup.find(url), 1u) << lookup.name;
    }
    platform::Regex::setTimeLimit(platform::Regex::kDefaultTimeLimit);
}

}  // namespace
}  // namespace twk::app::testing
