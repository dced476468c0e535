/*
 * Checks the rule that decides whether onboarding is shown, and the keys stored when the user
 * leaves it. The rule weighs the configured settings against four stored keys, the app's build
 * number and the current UTC day, which the tests set through the headless platform. Settings are
 * copied when the shared prefs object is first used, so a test has to put its configuration in
 * place before that. Storing and asking belong together: the values written on leaving are those
 * the rule compares with next time.
 */
#include "TarnwickScreens/OnBoardingScreen/OnboardingPrefs.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/support/AppFixture.h"

namespace twk::app::testing {
namespace {

using nlohmann::json;

// 2026-01-01, the headless clock's first day.
constexpr std::int64_t kFirstDay = 20454;

// The keys as an earlier run left them. An empty field means the key was never written, which is
// kept apart from a stored 0 or false.
struct Stored {
    std::optional<bool> showOnAppUpdate{};
    std::optional<long long> versionCode{};
    std::optional<long long> version{};
    std::optional<long long> lastShowTimeStamp{};
};

class OnboardingPrefsTest : public ::testing::Test {
protected:
    // Takes any JSON value and replaces the bundle's content in place, so a test can change the
    // build between two questions to the same prefs object.
    void build(json value) { *f.platform.bundle = platform::BundleInfo(json{{"CFBundleVersion", value}}, {}); }
    void at(double secondsSince1970) { f.platform.clock->setNow(secondsSince1970); }
    // The pages stay blank because these tests depend on their number alone: 0 gives a list that
    // is present but empty, which is a different case from no list.
    static core::Onboarding withPages(core::Onboarding o, std::size_t pages = 1) {
        o.pages = std::vector<core::Page>(pages);
        return o;
    }

    AppFixture f;
};

TEST_F(OnboardingPrefsTest, DisplayRuleOverStoredKeysBuildNumbersAndDays) {
    struct Case {
        const char* name;
        std::optional<core::Onboarding> onboarding;
        Stored stored;
        // Kept as JSON so that one case can hold the number 42 instead of text. It is not read as
        // build 42, or it would equal the stored 42 and the answer would be no.
        json build;
        double now;  // seconds since 1970
        bool expected;
    };
    // The difference in whole UTC days must equal the interval exactly: stored day 20000 with
    // interval 7 gives yes on day 20007 but no on 20006 and 20008. On a first launch the missing
    // day counts as 0, so an interval of 20454 matches on day 20454. An interval of 1 already
    // matches from 23:30 to 00:30, one hour later.
    const double day = 86400;
    const double firstDay = kFirstDay * day;
    const auto pages = [](core::Onboarding o) { return withPages(std::move(o)); };
    // Without pages the answer is no, even with showAlways; with pages, showAlways means yes.
    // Otherwise one reason is enough: no configured version, a raised version, a changed build
    // while the stored update flag is set, or the matching day. The update flag in the
    // configuration alone does not count until it has been stored.
    const Case cases[] = {
        {"no onboarding settings", std::nullopt, {}, "1", firstDay, false},
        {"no pages", core::Onboarding{.showAlways = true}, {}, "1", firstDay, false},
        {"empty pages, even with showAlways", withPages({.showAlways = true}, 0), {}, "1", firstDay, false},
        {"showAlways", pages({.version = 1, .showAlways = true}), {{}, 1, 1, kFirstDay}, "1", firstDay, true},
        {"first launch, version 1", pages({.version = 1}), {}, "1", firstDay, true},
        {"first launch, version 0, no interval", pages({.version = 0}), {}, "1", firstDay, false},
        {"first launch, version 0, interval 7",
         pages({.version = 0, .onboardingShowInterval = 7}),
         {},
         "1",
         firstDay,
         false},
        {"first launch, version 0, interval equal to today's day number",
         pages({.version = 0, .onboardingShowInterval = kFirstDay}),
         {},
         "1",
         firstDay,
         true},
        {"no configured version after leaving", pages({}), {false, 1, 1, kFirstDay}, "1", firstDay, true},
        {"same version after leaving", pages({.version = 1}), {false, 1, 1, kFirstDay}, "1", firstDay, false},
        {"version raised", pages({.version = 2}), {false, 1, 1, kFirstDay}, "1", firstDay, true},
        {"stored update flag, build changed", pages({.version = 1}), {true, 41, 1, kFirstDay}, "42", firstDay, true},
        {"stored update flag, build same", pages({.version = 1}), {true, 42, 1, kFirstDay}, "42", firstDay, false},
        {"only the configured update flag",
         pages({.version = 1, .showOnAppUpdate = true}),
         {false, 41, 1, kFirstDay},
         "42",
         firstDay,
         false},
        {"dotted build reads 0, stored 0", pages({.version = 1}), {true, 0, 1, kFirstDay}, "1.2.0", firstDay, false},
        {"dotted build reads 0, stored 42", pages({.version = 1}), {true, 42, 1, kFirstDay}, "1.2.0", firstDay, true},
        {"build not text", pages({.version = 1}), {true, 42, 1, kFirstDay}, 42, firstDay, true},
        {"interval 7, day 20007",
         pages({.version = 1, .onboardingShowInterval = 7}),
         {false, 1, 1, 20000},
         "1",
         20007 * day,
         true},
        {"interval 7, day 20006",
         pages({.version = 1, .onboardingShowInterval = 7}),
         {false, 1, 1, 20000},
         "1",
         20006 * day + day - 1,
         false},
        {"interval 7, day 20008 (equal, not at least)",
         pages({.version = 1, .onboardingShowInterval = 7}),
         {false, 1, 1, 20000},
         "1",
         20008 * day,
         false},
        {"interval 0, same UTC day",
         pages({.version = 1, .onboardingShowInterval = 0}),
         {false, 1, 1, kFirstDay},
         "1",
         firstDay + day - 1,
         true},
        {"interval 0, next UTC day",
         pages({.version = 1, .onboardingShowInterval = 0}),
         {false, 1, 1, kFirstDay},
         "1",
         firstDay + day,
         false},
        {"interval 1, 23:30 then 00:30 UTC",
         pages({.version = 1, .onboardingShowInterval = 1}),
         {false, 1, 1, kFirstDay},
         "1",
         firstDay + day + 1800,
         true},
        {"negative interval",
         pages({.version = 1, .onboardingShowInterval = -1}),
         {false, 1, 1, kFirstDay},
         "1",
         firstDay + day,
         false},
        {"tampered timestamp far in the past",
         pages({.version = 1, .onboardingShowInterval = 7}),
         {false, 1, 1, std::numeric_limits<long long>::min()},
         "1",
         firstDay,
         false},
    };
    for (const auto& c : cases) {
        // The shared prefs keep their first copy of the settings, so each case needs its own
        // fixture, with the configuration set before the rule is asked.
        AppFixture fresh;
        auto& d = *fresh.platform.defaults;
        if (c.stored.showOnAppUpdate) d.setBool("showOnAppUpdate", *c.stored.showOnAppUpdate);
        if (c.stored.versionCode) d.setInteger("versionCode", *c.stored.versionCode);
        if (c.stored.version) d.setInteger("version", *c.stored.version);
        // One case stores the smallest 64-bit value here. Today's day minus that value does not
        // fit in 64 bits, and the answer must still be no.
        if (c.stored.lastShowTimeStamp) d.setInteger("lastShowTimeStamp", *c.stored.lastShowTimeStamp);
        *fresh.platform.bundle = platform::BundleInfo(json{{"CFBundleVersion", c.build}}, {});
        fresh.platform.clock->setNow(c.now);
        fresh.config().onboarding = c.onboarding;
        EXPECT_EQ(OnboardingPrefs::shared().shouldShowOnBoardingScreen(), c.expected) << c.name;
        // Asking must not store anything, so the number of keys still equals the number the case
        // put in. The cast makes the sum unsigned, like size().
        EXPECT_EQ(d.snapshot().size(), std::size_t(c.stored.showOnAppUpdate.has_value()) +
                                           c.stored.versionCode.has_value() + c.stored.version.has_value() +
                                           c.stored.lastShowTimeStamp.has_value())
            << c.name << ": the rule wrote a key";
    }
}

TEST(OnboardingBuildNumber, ParsesASignAndDigitsWithinSixtyFourBits) {
    // The whole text must be an optional sign followed by digits; other text reads as 0. A number
    // beyond 64 bits also reads as 0 and is not clamped: 9223372036854775807 is kept, the next one
    // up gives 0.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-3", -3},
        {"007", 7},
        {"1.0.3", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {" 42", 0},
        {"42a", 0},
        {"4 2", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", 0},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775809", 0},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseVersionCode(text), expected) << '"' << text << '"';
}

TEST_F(OnboardingPrefsTest, LeavingStoresTheFourKeysAndTheRuleThenReadsThem) {
    build("42");
    // The extra 5000 seconds must vanish: the stored stamp is day 20454, not a time in seconds.
    at(kFirstDay * 86400.0 + 5000);
    f.config().onboarding = withPages({.version = 3, .onboardingShowInterval = 7, .showOnAppUpdate = true});
    auto& prefs = OnboardingPrefs::shared();
    EXPECT_TRUE(prefs.shouldShowOnBoardingScreen());
    prefs.storeOnBoardingPrefs();
    EXPECT_EQ(f.platform.defaults->snapshot(),
              (json{{"showOnAppUpdate", true}, {"versionCode", 42}, {"version", 3}, {"lastShowTimeStamp", kFirstDay}}));
    // No reason is left: version 3 is now the stored one, the build is still 42, and the day
    // difference is 0 where the interval wants 7.
    EXPECT_FALSE(prefs.shouldShowOnBoardingScreen());
    build("43");  // an update: the stored flag asks for onboarding again
    EXPECT_TRUE(prefs.shouldShowOnBoardingScreen());
}

TEST_F(OnboardingPrefsTest, AbsentSettingsStoreTheirDefaultsAndNoSettingsStoreNothing) {
    // This build text is no number and is stored as 0, whereas the missing version is stored as 1.
    build("x");
    f.config().onboarding = withPages({});
    OnboardingPrefs::shared().storeOnBoardingPrefs();
    EXPECT_EQ(f.platform.defaults->snapshot(),
              (json{{"showOnAppUpdate", false}, {"versionCode", 0}, {"version", 1}, {"lastShowTimeStamp", kFirstDay}}));
    // Stored version 1, no configured version: still shown at every launch.
    EXPECT_TRUE(OnboardingPrefs::shared().shouldShowOnBoardingScreen());

    // The second fixture must come with prefs that have copied nothing yet, or the first part's
    // settings would be stored here. The 9 shows that an existing key is left as it was.
    AppFixture other;
    other.config().onboarding.reset();
    other.platform.defaults->setInteger("version", 9);
    OnboardingPrefs::shared().storeOnBoardingPrefs();
    EXPECT_EQ(other.platform.defaults->snapshot(), (json{{"version", 9}}));
}

TEST_F(OnboardingPrefsTest, SettingsAreCopiedAtFirstUseAndNeverRefreshed) {
    f.config().onboarding = withPages({.version = 1});
    auto& prefs = OnboardingPrefs::shared();
    EXPECT_TRUE(prefs.shouldShowOnBoardingScreen());
    // With the settings gone, a fresh copy would give no, so the second yes can only come from the
    // copy made earlier.
    f.config().onboarding.reset();
    EXPECT_TRUE(prefs.shouldShowOnBoardingScreen());
}

}  // namespace
}  // namespace twk::app::testing
