/*
 * Sorts URLs into link handling types by the configured regex rules and checks both the answer and
 * the console lines left on the way. Some tests ask getFirstMatchedRule, which only searches the
 * rules; others go through getLinkHandleType, which first decides from frame, user action and main
 * document whether to search at all. The classifier is one shared object, so skipped rules and the
 * time budget outlast a single call, and the tests with runaway patterns have to restore the
 * limits they change.
 */
#include "ExternalInternalUrlHandler.h"

#include "app/CoreFixture.h"
#include "core/TarnwickConfig.h"
#include "platform/Clock.h"
#include "platform/values/Regex.h"

namespace twk::app::testing {
namespace {

using core::LinkHandleType;
using enum core::LinkHandleType;

class LinkRules : public CoreTest {
protected:
    // Takes the whole decision, frame and action conditions included. A nullopt main document
    // stays absent in the request, which is a case of its own in the tables below.
    LinkHandleType classify(const std::string& url, bool isMainFrame, bool isUserAction,
                            std::optional<std::string> mainDocumentUrl) {
        platform::UrlRequest request;
        request.url = url;
        request.mainDocumentUrl = std::move(mainDocumentUrl);
        return ExternalInternalUrlHandler::shared().getLinkHandleType(request, isMainFrame, isUserAction, true);
    }
};

TEST_F(LinkRules, FirstMatchingRuleDecidesInListOrder) {
    // The last rule cannot win in this list: a URL it matches also contains ".test", which the
    // rule before it takes first. The docs.example row matches nothing, because its host lacks
    // ".test".
    setRules({{"", twkExternal},            // empty: inert, never "matches everything"
              {std::nullopt, twkExternal},  // missing: inert
              {"shop\\.test", twkInApp},
              {"\\.test", twkExternal},
              {"^https://docs\\.test/.*\\.pdf$", twkCustom}});
    struct Case {
        const char* url;
        LinkHandleType expected;
    } cases[] = {
        {"https://shop.test/cart", twkInApp},  // both of the first two match: earlier wins
        {"https://site.test/page", twkExternal},
        {"https://site.example/?next=https://shop.test", twkInApp},  // unanchored: the host in a query counts
        {"https://SHOP.TEST/cart", twkInternal},                     // letter case matters
        {"https://docs.example/a.pdf", twkInternal},
        {"https://site.example/", twkInternal},  // no rule matches
    };
    auto& classifier = ExternalInternalUrlHandler::shared();
    for (const auto& c : cases) EXPECT_EQ(classifier.getFirstMatchedRule(c.url), c.expected) << c.url;
    // Empty and missing patterns are passed over silently, unlike a pattern that does not compile,
    // which writes a line.
    EXPECT_TRUE(platform.console->lines().empty());
}

TEST_F(LinkRules, PatternThatDoesNotCompileIsSkippedWithOneLinePerLookup) {
    setRules({{"(unclosed", twkExternal}, {"site", twkInApp}});
    auto& classifier = ExternalInternalUrlHandler::shared();
    EXPECT_EQ(classifier.getFirstMatchedRule("https://site.test/"), twkInApp);
    EXPECT_EQ(classifier.getFirstMatchedRule("https://site.test/2"), twkInApp);
    // Two lookups give two lines: the broken rule is tried again each time and does not keep the
    // rule after it from matching.
    const auto lines = consoleLines("invalid regex: ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("(unclosed"), std::string::npos) << lines[0];
    // A broken pattern matches nothing, not even a text equal to itself, so there is no fallback
    // to plain comparison. The next check shows that a match may start anywhere: "a+b" finds "aab"
    // inside "xxaab".
    EXPECT_FALSE(classifier.matches("(unclosed", "(unclosed"));
    EXPECT_TRUE(classifier.matches("a+b", "xxaab"));
}

// Having nothing to search is an ordinary state, not an error: before any configuration, after a
// bare configure() and with an empty list, the answer is the same default.
TEST_F(LinkRules, NoConfigurationOrNoRulesMeansInternal) {
    auto& classifier = ExternalInternalUrlHandler::shared();
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkInternal);
    configure();
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkInternal);
    setRules({});
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkInternal);
}

// The same URL goes from external to in-app to internal as the rules change, so the shared
// classifier must not hold on to an earlier result or rule list.
TEST_F(LinkRules, ConfigurationIsReadAfreshAtEveryLookup) {
    auto& classifier = ExternalInternalUrlHandler::shared();
    setRules({{"a\\.test", twkExternal}});
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkExternal);
    setRules({{"a\\.test", twkInApp}});
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkInApp);
    setRules({{"b\\.test", twkExternal}});
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkInternal);
}

// In the main frame the rule decides, whatever the user action or main document. In a sub-frame it
// decides only if the main document is the URL itself and the user acted; failing either condition
// gives internal although the pattern matches.
TEST_F(LinkRules, FrameAndUserActionConditions) {
    setRules({{"out\\.test", twkExternal}});
    const std::string url = "https://out.test/x";
    struct Case {
        const char* what;
        bool mainFrame, userAction;
        std::optional<std::string> mainDocument;
        LinkHandleType expected;
    } cases[] = {
        {"main-frame link", true, true, url, twkExternal},
        {"main-frame reload or back-forward", true, false, url, twkExternal},
        {"main frame, other main document", true, false, "https://site.test/", twkExternal},
        {"sub-frame to another document, link", false, true, "https://site.test/", twkInternal},
        {"sub-frame to another document, no action", false, false, "https://site.test/", twkInternal},
        {"sub-frame, no main document", false, true, std::nullopt, twkInternal},
        {"sub-frame whose main document is the URL, link", false, true, url, twkExternal},
        {"sub-frame whose main document is the URL, no action", false, false, url, twkInternal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify(url, c.mainFrame, c.userAction, c.mainDocument), c.expected) << c.what;

    // A request without a URL is internal even under the conditions that otherwise let the rules
    // decide.
    platform::UrlRequest noUrl;
    EXPECT_EQ(ExternalInternalUrlHandler::shared().getLinkHandleType(noUrl, true, true, false), twkInternal);
}

TEST_F(LinkRules, RulesAreSearchedOnlyWhereTheyDecide) {
    // A pattern that does not compile writes a line each time it is tried.
    setRules({{"(unclosed", twkExternal}});
    const std::string url = "https://out.test/x";
    struct Case {
        const char* what;
        bool mainFrame, userAction;
        std::optional<std::string> mainDocument;
        bool searched;
    } cases[] = {
        {"main frame", true, false, "https://site.test/", true},
        {"sub-frame whose main document is the URL, link", false, true, url, true},
        {"sub-frame to another document, link", false, true, "https://site.test/", false},
        {"sub-frame to another document, no action", false, false, "https://site.test/", false},
        {"sub-frame, no main document", false, true, std::nullopt, false},
        {"sub-frame whose main document is the URL, no action", false, false, url, false},
    };
    // The type is internal in each row, searched or not, so only the line count tells the two
    // apart. Clearing the console first keeps the count to the current row.
    for (const auto& c : cases) {
        platform.console->clear();
        EXPECT_EQ(classify(url, c.mainFrame, c.userAction, c.mainDocument), twkInternal) << c.what;
        EXPECT_EQ(consoleLines("invalid regex: ").size(), c.searched ? 1u : 0u) << c.what;
    }
}

// Patterns whose search runs away: "(a+)+$" backtracks exponentially over a
// run of "a" that ends in another letter.
class RunawayRules : public LinkRules {
protected:
    RunawayRules() { platform::Regex::setTimeLimit(1); }  // so each runaway search stops early
    // The time limit is static and the budget sits on the shared classifier, so both would carry
    // over into later tests if they were not put back here.
    ~RunawayRules() override {
        platform::Regex::setTimeLimit(platform::Regex::kDefaultTimeLimit);
        ExternalInternalUrlHandler::shared().setDecisionBudget(ExternalInternalUrlHandler::kDefaultDecisionBudget);
    }
    std::vector<std::string> skipLines() const { return consoleLines("link rule skipped"); }

    const std::string runaway = "(a+)+$";
    // A run of n letters can be split into groups in 2^(n-1) ways, so 40 of them give 2^39, about
    // 550 billion, and the closing "b" makes each one fail at "$". The host contains "site", so a
    // later "site" rule can still match.
    const std::string runawayUrl = "https://site.test/?q=" + std::string(40, 'a') + "b";
};

TEST_F(RunawayRules, RuleThatTimesOutIsSkippedUntilTheConfigurationChanges) {
    // This pattern is 6 + 1 + 100 = 107 characters long. The log line expected below keeps the
    // first 80, that is 6 + 1 + 73, and marks the cut with dots after the closing quote.
    const std::string longRunaway = runaway + "|" + std::string(100, 'x');
    const std::vector<std::pair<std::optional<std::string>, LinkHandleType>> rules = {
        {runaway, twkExternal}, {longRunaway, twkCustom}, {"site", twkInApp}};
    setRules(rules);
    auto& classifier = ExternalInternalUrlHandler::shared();
    EXPECT_EQ(classifier.getFirstMatchedRule(runawayUrl), twkInApp) << "a search that times out is no match";
    EXPECT_EQ(skipLines(), (std::vector<std::string>{
                               R"(link rule skipped from now on, its search ran out of time: "(a+)+$")",
                               R"(link rule skipped from now on, its search ran out of time: "(a+)+$|)" +
                                   std::string(73, 'x') + "\"...",
                           }));

    EXPECT_EQ(classifier.getFirstMatchedRule(runawayUrl), twkInApp);
    // This URL ends in "aaa", which the first rule would match without backtracking. Internal
    // therefore proves that the rule is not tried at all, and "site" does not occur here either.
    EXPECT_EQ(classifier.getFirstMatchedRule("https://other.test/aaa"), twkInternal)
        << "skipped even where it would match at once";
    EXPECT_EQ(skipLines().size(), 2u) << "each rule is logged once";
    EXPECT_TRUE(consoleLines("regex search stopped").empty());

    // A new configuration, even with the same rules, tries them all again.
    core::TarnwickConfig::shared().loadAppConfig();
    setRules(rules);
    // The first rule is back in use and matches at once, so this lookup adds no line. The next one
    // times out on both runaway rules again, which takes the count from two to four.
    EXPECT_EQ(classifier.getFirstMatchedRule("https://other.test/aaa"), twkExternal);
    EXPECT_EQ(classifier.getFirstMatchedRule(runawayUrl), twkInApp);
    EXPECT_EQ(skipLines().size(), 4u);
}

// Every reading moves the clock on by 10 ms, so a decision with a 75 ms budget
// can try at most seven rules, whatever the machine's speed.
class SteppingClock final : public platform::Clock {
public:
    double now() const override { return seconds += 0.010; }
    // Mutable because now() is const in the clock interface, yet each reading has to move the time
    // on.
    mutable double seconds = 1000;
};

TEST_F(RunawayRules, OneDecisionOverManyRunawayRulesStaysWithinItsBudget) {
    platform::services().clock = std::make_shared<SteppingClock>();
    ExternalInternalUrlHandler::shared().setDecisionBudget(std::chrono::milliseconds(75));
    // All fifty share one pattern and still time out one by one, fifty lines in the end. Skipping
    // therefore goes by rule and not by pattern text; otherwise the first time-out would cover
    // them all.
    std::vector<std::pair<std::optional<std::string>, LinkHandleType>> rules(50, {runaway, twkExternal});
    rules.push_back({"site", twkInApp});
    setRules(rules);

    platform::UrlRequest request;
    request.url = runawayUrl;
    auto& classifier = ExternalInternalUrlHandler::shared();
    EXPECT_EQ(classifier.getLinkHandleType(request, true, true, true), twkInternal)
        << "the rules left untried when the budget ran out count as no match";
    const auto firstTimeOuts = skipLines().size();
    EXPECT_GE(firstTimeOuts, 1u);
    EXPECT_LE(firstTimeOuts, 7u);

    // Each later decision goes on where the skipped rules end, within the same bound.
    int decisions = 1;
    std::size_t timeOuts = firstTimeOuts;
    LinkHandleType type = twkInternal;
    // At seven time-outs per decision, fifty rules need at least eight decisions. Even a single
    // one per decision would finish within sixty, so the cap only ends the loop when decisions
    // stop making progress.
    while (type != twkInApp && decisions < 60) {
        type = classifier.getLinkHandleType(request, true, true, true);
        ++decisions;
        const auto now = skipLines().size();
        EXPECT_LE(now - timeOuts, 7u) << "decision " << decisions;
        timeOuts = now;
    }
    EXPECT_EQ(type, twkInApp);
    EXPECT_EQ(timeOuts, 50u) << "every runaway rule timed out once";
    // With the fifty rules skipped, a decision reaches the "site" rule directly and adds no
    // further line.
    EXPECT_EQ(classifier.getLinkHandleType(request, true, true, true), twkInApp);
    EXPECT_EQ(skipLines().size(), 50u);
    EXPECT_EQ(consoleLines("link rules: ").size(), 1u) << "a decision cut short is logged once";
}

}  // namespace
}  // namespace twk::app::testing
