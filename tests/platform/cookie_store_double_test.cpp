/*
 * Checks how the headless cookie double selects cookies for a URL. cookieApplies decides for one
 * cookie by domain, path, scheme and expiry against a given time, and cookiesFor filters a list
 * and orders what is left. The store's getCookies gives its answer through a callback that runs
 * only when the platform's queued work is run, so a test must call runUntilIdle before it looks at
 * the result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/headless/HeadlessPlatform.h"

namespace twk::platform::headless {
namespace {

// The double plays the engine's choice of cookies for a URL; the app's
// downloads and the runner's scenarios see what it answers.

TEST(CookieMatching, AsAnHttpClientSendsThem) {
    // A fixed time in the same unit as the expiries: 999 has passed, 1001 is still ahead.
    const double now = 1000;
    struct Case {
        HttpCookie cookie;
        std::string url;
        bool sent;
    };
    // Name and value play no part in matching, so they stay constant. The defaults describe a
    // cookie for the whole host, allowed over plain HTTP and without an expiry; a row spells out
    // only what it tests.
    const auto c = [](std::string domain, std::string path = "/", bool secure = false,
                      std::optional<double> expires = std::nullopt) {
        return HttpCookie{"n", "v", std::move(domain), std::move(path), secure, false, expires};
    };
    const std::vector<Case> cases = {
        {c("example.com"), "https://example.com/a", true},
        {c("example.com"), "https://www.example.com/a", false},  // host-only
        {c(".example.com"), "https://www.example.com/a", true},  // domain cookie, subdomain
        {c(".example.com"), "https://example.com/", true},
        {c(".example.com"), "https://badexample.com/", false},  // suffix but no dot boundary
        {c("www.example.com"), "https://example.com/", false},  // the parent never gets a subdomain's cookie
        {c(".ample.com"), "https://example.com/", false},
        {c("Example.COM"), "https://example.com/", true},  // case-insensitive
        {c("example.com"), "https://example.com.evil.net/", false},
        {c("example.com", "/files"), "https://example.com/files", true},
        {c("example.com", "/files"), "https://example.com/files/a.pdf", true},
        {c("example.com", "/files"), "https://example.com/filesystem", false},
        {c("example.com", "/files/"), "https://example.com/files/a", true},
        {c("example.com", "/files"), "https://example.com/", false},
        {c("example.com", "/", true), "http://example.com/", false},  // Secure over plain HTTP
        {c("example.com", "/", true), "https://example.com/", true},
        {c("example.com", "/", false, 999.0), "https://example.com/", false},  // expired
        {c("example.com", "/", false, 1001.0), "https://example.com/", true},
        {c("example.com"), "ftp://example.com/", false},
        {c("example.com"), "/relative", false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(cookieApplies(k.cookie, k.url, now), k.sent) << k.cookie.domain << k.cookie.path << " " << k.url;
}

TEST(CookieMatching, LongerPathsFirstAndOnlyWhatApplies) {
    // "a" stands before "b" here but comes after it in the result, so the order follows path
    // length, not position in the list. "c" has a matching path and drops out on its domain alone.
    const std::vector<HttpCookie> all = {{"a", "1", "h", "/", false, false, {}},
                                         {"b", "2", "h", "/x/y", false, false, {}},
                                         {"c", "3", "other", "/", false, false, {}}};
    const auto names = [](const std::vector<HttpCookie>& cookies) {
        std::vector<std::string> out;
        for (const auto& c : cookies) out.push_back(c.name);
        return out;
    };
    EXPECT_EQ(names(cookiesFor(all, "http://h/x/y/z", 0)), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(cookiesFor(all, "http://nobody/", 0).empty());
}

TEST(MemoryCookieStore, AnswersForAUrlLaterAtTheClocksTime) {
    HeadlessPlatform platform;
    // Expiries are set relative to the platform's own clock, since the store compares them with
    // that clock and not with real time.
    const double now = platform.clock->now();
    platform.cookies->cookies = {{"fresh", "1", "example.com", "/", false, false, now + 60},
                                 {"stale", "2", "example.com", "/", false, false, now + 10},
                                 {"elsewhere", "3", "other.com", "/", false, false, {}}};
    std::vector<std::vector<std::string>> answers;
    // The callback runs after this lambda has returned, so it writes to answers by reference;
    // answers must outlive the runUntilIdle calls.
    const auto ask = [&] {
        platform.cookies->getCookies("https://example.com/a", "https://example.com/",
                                     [&](std::vector<HttpCookie> cookies) {
                                         std::vector<std::string> names;
                                         for (const auto& c : cookies) names.push_back(c.name);
                                         answers.push_back(names);
                                     });
    };
    ask();
    EXPECT_TRUE(answers.empty()) << "never inside the call";
    platform.runUntilIdle();
    ask();
    // The order matters: the request is already pending when the clock moves. At 30 seconds on,
    // "stale" (10) is past and "fresh" (60) is not, so the second answer shows that expiry is
    // judged when the store answers, not when it is asked.
    platform.clock->shift(30);  // "stale" expires before the store answers
    platform.runUntilIdle();
    EXPECT_EQ(answers, (std::vector<std::vector<std::string>>{{"fresh", "stale"}, {"fresh"}}));
}

}  // namespace
}  // namespace twk::platform::headless
