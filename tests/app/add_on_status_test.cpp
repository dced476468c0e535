/*
 * Checks how an add-on name from the page becomes an active or inactive answer. Text is first
 * parsed into a name, a map then gives each name a status from the configuration, and the reply
 * script sends that status back with the text that was asked for. The tests take these steps in
 * turn, the first two directly and the last through the page's replies. CALENDER is the exception
 * throughout, being active whatever the configuration holds.
 */
#include <gtest/gtest.h>

#include <functional>

#include "AddOnStatus.h"
#include "app/support/AppFixture.h"

using namespace twk::app;
using nlohmann::json;
using twk::app::testing::AppFixture;
using twk::core::TarnwickConfigData;

namespace {

// Pairs each enum case with its text. The loops below walk this table, so a newly added name is
// checked without editing them.
constexpr const auto& kAddOnNames = twk::core::EnumCases<AddOnName>::values;

// Clearing the scripts first means the reply counted here belongs to this call alone, so a test
// can ask several times on one fixture. With no reply it returns a null json, which fails the
// caller's comparison instead of indexing an empty list.
json statusReply(AppFixture& f, const std::optional<std::string>& name) {
    f.web->scripts.clear();
    getAddOnStatus(name);
    const auto replies = f.replies();
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? json() : replies[0];
}

}  // namespace

TEST(AddOnName, NamesAreBuiltOnlyFromTheirExactText) {
    // The page writes the case names; the misspelt CALENDER is the page's own.
    EXPECT_EQ(addOnName("ONESIGNAL"), AddOnName::ONESIGNAL);
    EXPECT_EQ(addOnName("CALENDER"), AddOnName::CALENDER);
    EXPECT_EQ(addOnName("SOCIAL_LOGIN"), AddOnName::SOCIAL_LOGIN);
    // Checks both directions for every pair, so the text a name gives must parse back to that same
    // name.
    for (const auto& [name, text] : kAddOnNames) {
        EXPECT_EQ(rawValue(name), text);
        EXPECT_EQ(addOnName(text), name) << text;
    }
    // Near misses that must not parse: the correct spelling, another letter case, a trailing
    // space, nothing at all and a trailing newline. Matching therefore neither trims nor folds
    // case.
    for (const char* text : {"CALENDAR", "calender", "CALENDER ", "", "ONESIGNAL\n"})
        EXPECT_FALSE(addOnName(text).has_value()) << text;
}

TEST(AddOnStatusMap, EachNameFollowsItsOwnConfigurationTest) {
    struct Case {
        AddOnName name;
        std::function<void(TarnwickConfigData&)> on;   // a configuration that makes it active
        std::function<void(TarnwickConfigData&)> off;  // a near miss that leaves it inactive
    };
    using A = AddOnName;
    using namespace twk::core;
    // Several near misses create the nested record but leave its flag unset or its list empty, so
    // the record's presence alone must not count. For ONBOARDING_SCREEN, one page makes it active
    // and an empty page list does not.
    const std::vector<Case> cases = {
        {A::ONESIGNAL, [](auto& c) { c.oneSignalId = "abc"; }, [](auto& c) { c.oneSignalId = ""; }},
        {A::FIREBASE_NOTIFICATION, [](auto& c) { c.enableFirebaseNotification = true; },
         [](auto& c) { c.enableFirebaseNotification = false; }},
        {A::FIREBASE_ANALYTICS, [](auto& c) { c.enableFirebaseEvents = true; },
         [](auto& c) { c.enableFirebaseEvents = false; }},
        {A::IN_APP_PURCHASE, [](auto& c) { c.enableInAppPurchase = true; },
         [](auto& c) { c.enableInAppPurchase = false; }},
        {A::BARCODE_SCANNING, [](auto& c) { c.enableBarcode = true; }, [](auto& c) { c.enableBarcode = false; }},
        {A::BACKGROUND_LOCATION, [](auto& c) { c.enableBackgroundLocation = true; },
         [](auto& c) { c.enableBackgroundLocation = false; }},
        {A::BIOMETRIC_AUTHENTICATION, [](auto& c) { c.biometricAuth.emplace().enable = true; },
         [](auto& c) { c.biometricAuth.emplace().enable = false; }},
        {A::HAPTIC_FEEDBACK, [](auto& c) { c.enableHapticEffect = true; },
         [](auto& c) { c.enableHapticEffect = false; }},
        {A::OFFER_CARD, [](auto& c) { c.offerCard.emplace().enabled = true; }, [](auto& c) { c.offerCard.emplace(); }},
        {A::APPSFLYER, [](auto& c) { c.appsflyer.emplace().enable = true; }, [](auto& c) { c.appsflyer.emplace(); }},
        {A::NATIVE_CONTACTS, [](auto& c) { c.enableNativeContacts = true; },
         [](auto& c) { c.enableNativeContacts = false; }},
        {A::IN_APP_REVIEW, [](auto& c) { c.enableInAppReview = true; }, [](auto& c) { c.enableInAppReview = false; }},
        {A::FACEBOOK_APP_EVENTS, [](auto& c) { c.enableFBAppEvents = true; },
         [](auto& c) { c.enableFBAppEvents = false; }},
        {A::ONBOARDING_SCREEN, [](auto& c) { c.onboarding.emplace().pages.emplace(1); },
         [](auto& c) { c.onboarding.emplace().pages.emplace(); }},
        {A::FLOATING_BUTTON, [](auto& c) { c.floatingActionButtonData.emplace(1); },  // one empty entry counts
         [](auto& c) { c.floatingActionButtonData.emplace(); }},
        {A::APP_SHORTCUTS, [](auto& c) { c.appShortcuts.emplace(1); }, [](auto& c) { c.appShortcuts.emplace(); }},
        {A::SECONDARY_NAVIGATION, [](auto& c) { c.secondaryFooter.emplace().menus.emplace(1); },
         [](auto& c) { c.secondaryFooter.emplace(); }},
        {A::BOTTOM_NAVIGATION, [](auto& c) { c.stickyFooter.emplace().enable = true; },
         [](auto& c) { c.stickyFooter.emplace().enable = false; }},
        {A::SOCIAL_LOGIN, [](auto& c) { c.socialLogin.emplace().enable = true; },
         [](auto& c) { c.socialLogin.emplace(); }},
    };
    // The 19 cases plus CALENDER make 20 names. Only the counts are compared, so each case must
    // use a different name. A new enum case stops the test here until it gets its own entry.
    ASSERT_EQ(cases.size() + 1, kAddOnNames.size()) << "every name but CALENDER has a case";
    for (const Case& c : cases) {
        // Fresh configurations for each case keep one case's settings from turning on a name in
        // the next.
        TarnwickConfigData on, off;
        c.on(on);
        c.off(off);
        const auto onMap = addOnStatusMap(&on);
        const auto offMap = addOnStatusMap(&off);
        for (const auto& [other, text] : kAddOnNames) {
            // Reading every name, not just the one under test, also catches a setting wired to the
            // wrong add-on.
            const bool expected = other == AddOnName::CALENDER || other == c.name;
            EXPECT_EQ(onMap.at(other), expected) << rawValue(c.name) << " on, reading " << rawValue(other);
            EXPECT_EQ(offMap.at(other), other == AddOnName::CALENDER)
                << rawValue(c.name) << " off, reading " << rawValue(other);
        }
    }
}

TEST(GetAddOnStatus, EchoesTheNameAndAnswersFromTheConfigurationNow) {
    AppFixture f;
    // The extra parentheses keep the preprocessor from splitting the braced json at its commas
    // into separate macro arguments.
    EXPECT_EQ(statusReply(f, "CALENDER"), (json{{"addOnName", "CALENDER"}, {"status", "active"}}));
    EXPECT_EQ(statusReply(f, "IN_APP_REVIEW"), (json{{"addOnName", "IN_APP_REVIEW"}, {"status", "inactive"}}));
    // Changed between two identical questions, so the answer must be worked out on each call and
    // not remembered from the first.
    f.config().enableInAppReview = true;
    EXPECT_EQ(statusReply(f, "IN_APP_REVIEW"), (json{{"addOnName", "IN_APP_REVIEW"}, {"status", "active"}}));
    // Unknown names still get a reply, with their text echoed unchanged and the status inactive.
    for (const char* other : {"in_app_review", "IN_APP_REVIEW ", "CALENDAR", ""})
        EXPECT_EQ(statusReply(f, other), (json{{"addOnName", other}, {"status", "inactive"}})) << other;
    // A missing name comes back as a json null, distinct from the empty string above.
    EXPECT_EQ(statusReply(f, std::nullopt), (json{{"addOnName", nullptr}, {"status", "inactive"}}));
}

TEST(GetAddOnStatus, CalenderIsActiveEvenWithoutAConfigurationRecord) {
    AppFixture f;
    // Drops the shared record, so the status has to be found with no configuration to read.
    twk::core::TarnwickConfig::sharedConfig.reset();
    EXPECT_EQ(statusReply(f, "CALENDER"), (json{{"addOnName", "CALENDER"}, {"status", "active"}}));
    EXPECT_EQ(statusReply(f, "ONESIGNAL"), (json{{"addOnName", "ONESIGNAL"}, {"status", "inactive"}}));
}
