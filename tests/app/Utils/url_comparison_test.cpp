/*
 * Decides whether two addresses count as the same page. normalizeUrl accepts only lower-case http
 * and https, strips host prefixes and one trailing slash, and gives nothing for other input.
 * areUrlsEqual is checked in both argument orders and compares the normalised text. An address
 * that cannot be normalised equals nothing, itself included.
 */
#include <gtest/gtest.h>

#include "Utils/UrlComparison.h"

using namespace twk::app;
using std::nullopt;

namespace {

TEST(UrlComparison, NormalisedUrlsCompareByTheirFullText) {
    struct Case {
        std::optional<std::string> a, b;
        bool equal;
    };
    const Case cases[] = {
        {"https://www.example.com/page", "https://example.com/page/", true},
        {"https://www.example.com/a/", "https://example.com/a", true},
        {"https://m.example.com/a", "https://example.com/a", true},
        {"https://www.m.example.com/a", "https://example.com/a", true},
        {"https://m.www.example.com/a", "https://www.example.com/a", false},  // "www." only at the start
        {"https://shop.m.example.com/", "https://shop.example.com/", false},
        {"https://WWW.example.com/", "https://example.com/", false},   // prefixes are case-sensitive
        {"https://example.com/a//", "https://example.com/a/", false},  // one "/" only
        {"https://example.com/", "https://example.com", true},
        {"https://example.com/?a=1&b=2", "https://example.com/?b=2&a=1", false},
        {"https://example.com/#x", "https://example.com/#y", false},
        {"https://example.com/p?q", "https://example.com/p/?q", true},
        {"https://EXAMPLE.com", "https://example.com", false},
        {"http://example.com", "https://example.com", false},
        {"https://example.com:443/", "https://example.com/", false},
        {"https://user@www.example.com:8080/p/?q#f", "https://user@example.com:8080/p?q#f", true},
        {"https://example.com/%41", "https://example.com/A", false},  // no percent-decoding
        {"/relative", "/relative", false},
        {"example.com", "example.com", false},
        {"twk://notification-screen", "twk://notification-screen", false},
        {"tel:123", "tel:123", false},
        {"HTTP://example.com", "HTTP://example.com", false},            // scheme compared as written
        {"https://example.com/a b", "https://example.com/a b", false},  // does not parse
        {"", "", false},
        {nullopt, "https://example.com", false},
        {"https://example.com", nullopt, false},
        {nullopt, nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.value_or("<none>") + " vs " + c.b.value_or("<none>"));
        EXPECT_EQ(areUrlsEqual(c.a, c.b), c.equal);
        EXPECT_EQ(areUrlsEqual(c.b, c.a), c.equal);
    }
}

TEST(UrlComparison, NormalizeUrlRebuildsFromTheChangedComponents) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://www.m.Example.com/a/?q#f", "https://Example.com/a?q#f"},
        {"http://www.example.com/", "http://example.com"},
        {"http://www./", "http://"},
        {"https://[::1]:8443//", "https://[::1]:8443/"},
        {"http:/path/", "http:/path"},  // no authority: the path alone changes
        {"https:", "https:"},
        {"ftp://example.com/", nullopt},
        {"HTTPS://example.com/", nullopt},
        {"//example.com/", nullopt},
        {"not a url", nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto url = normalizeUrl(text);
        // Once both sides are known to agree on having a value, a non-empty url means expected can
        // be dereferenced below.
        ASSERT_EQ(url.has_value(), expected.has_value());
        if (url) {
            EXPECT_EQ(url->absoluteString(), *expected);
        }
    }
}

}  // namespace
