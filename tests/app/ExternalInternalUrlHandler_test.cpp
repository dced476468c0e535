/*
 * Checks how a URL is sorted into internal, in-app, external or custom handling by an ordered list
 * of regular-expression rules. Each test stores a configuration through the core fixture and then
 * asks the shared handler, either for the first matching rule alone or, by way of a built request,
 * for the decision that also weighs frame and user action. The handler reads the configuration
 * during the lookup, so rules have to be in place before the call they are meant to affect.
 */
#include "ExternalInternalUrlHandler.h"

#include "app/CoreFixture.h"

namespace twk::app::testing {
namespace {

using core::LinkHandleType;
using enum core::LinkHandleType;

class LinkRules : public CoreTest {
protected:
    LinkHandleType classify(const std::string& url, bool isMainFrame, bool isUserAction,
                            std::optional<std::string> mainDocumentUrl) {
        platform::UrlRequest request;
        request.url = url;
        request.mainDocumentUrl = std::move(mainDocumentUrl);
        return ExternalInternalUrlHandler::shared().getLinkHandleType(request, isMainFrame, isUserAction, true);
    }
};

TEST_F(LinkRules, FirstMatchingRuleDecidesInListOrder) {
    // The last rule can never win here: whatever it matches contains ".test", which the rule
    // before it already catches.
    setRules({{"", twkExternal},                 // empty: inert, never "matches everything"
              {std::nullopt, twkExternal},       // missing: inert
              {"shop\\.test", twkInApp},
              {"\\.test", twkExternal},
              {"^https://docs\\.test/.*\\.pdf$", twkCustom}});
    struct Case {
        const char* url;
        LinkHandleType expected;
    } cases[] = {
        {"https://shop.test/cart", twkInApp},                        // both of the first two match: earlier wins
        {"https://site.test/page", twkExternal},
        {"https://site.example/?next=https://shop.test", twkInApp},  // unanchored: the host in a query counts
        {"https://SHOP.TEST/cart", twkInternal},                     // letter case matters
        {"https://docs.example/a.pdf", twkInternal},
        {"https://site.example/", twkInternal},                      // no rule matches
    };
    auto& classifier = ExternalInternalUrlHandler::shared();
    for (const auto& c : cases) EXPECT_EQ(classifier.getFirstMatchedRule(c.url), c.expected) << c.url;
    // Empty and missing patterns are passed over silently, unlike a broken one, which writes a
    // line.
    EXPECT_TRUE(platform.console->lines().empty());
}

TEST_F(LinkRules, PatternThatDoesNotCompileIsSkippedWithOneLinePerLookup) {
    setRules({{"(unclosed", twkExternal}, {"site", twkInApp}});
    auto& classifier = ExternalInternalUrlHandler::shared();
    EXPECT_EQ(classifier.getFirstMatchedRule("https://site.test/"), twkInApp);
    EXPECT_EQ(classifier.getFirstMatchedRule("https://site.test/2"), twkInApp);
    // Two lookups each meet the broken pattern once, hence two lines. They are collected before
    // the direct matches() calls below, so nothing those log can alter the count.
    const auto lines = consoleLines("invalid regex: ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("(unclosed"), std::string::npos) << lines[0];
    // Pattern and text are identical, yet a pattern that fails to compile matches nothing; there
    // is no fallback to plain comparison. The next check finds "aab" inside "xxaab", so a match
    // may start anywhere.
    EXPECT_FALSE(classifier.matches("(unclosed", "(unclosed"));
    EXPECT_TRUE(classifier.matches("a+b", "xxaab"));
}

TEST_F(LinkRules, NoConfigurationOrNoRulesMeansInternal) {
    auto& classifier = ExternalInternalUrlHandler::shared();
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkInternal);
    configure();
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkInternal);
    setRules({});
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkInternal);
}

// URL and handler stay the same while the rules change, so a remembered answer or rule list would
// fail the second or third check.
TEST_F(LinkRules, ConfigurationIsReadAfreshAtEveryLookup) {
    auto& classifier = ExternalInternalUrlHandler::shared();
    setRules({{"a\\.test", twkExternal}});
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkExternal);
    setRules({{"a\\.test", twkInApp}});
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkInApp);
    setRules({{"b\\.test", twkExternal}});
    EXPECT_EQ(classifier.getFirstMatchedRule("https://a.test/"), twkInternal);
}

TEST_F(LinkRules, FrameAndUserActionConditions) {
    setRules({{"out\\.test", twkExternal}});
    const std::string url = "https://out.test/x";
    // In the main frame the rule applies whatever the action or main document. A sub-frame needs
    // both a user action and a main document equal to the URL; lacking either, it stays internal.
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

    // Without a URL the answer is internal even for a main-frame user action.
    platform::UrlRequest noUrl;
    EXPECT_EQ(ExternalInternalUrlHandler::shared().getLinkHandleType(noUrl, true, true, false), twkInternal);
}

}  // namespace
}  // namespace twk::app::testing
