/*
 * Pins down how Url splits, rebuilds, edits and decodes text. Tables of valid and invalid
 * references fix what the parser accepts and show that it keeps components as written instead of
 * normalizing them. The setter cases then apply one change to a parsed URL and require either a
 * text that parses back to the same components or a refusal that changes nothing. Decoding is
 * tested apart from parsing, through the port value, the query items and percentDecode, because
 * the components themselves stay encoded.
 */
#include <gtest/gtest.h>

#include "platform/values/Url.h"

using twk::platform::percentDecode;
using twk::platform::Url;
using Parts = Url::Components;
using std::nullopt;

namespace {

struct ParseCase {
    const char* text;
    Parts parts;
};

// Texts that parse, with every component as the parser gives it.
const ParseCase kValid[] = {
    {"https://www.Example.COM:8080/a/b?x=1&y=2#frag",
     {.scheme = "https",
      .host = "www.Example.COM",
      .port = "8080",
      .path = "/a/b",
      .query = "x=1&y=2",
      .fragment = "frag"}},
    {"HTTP://EXAMPLE.com", {.scheme = "HTTP", .host = "EXAMPLE.com"}},
    {"http://user:pa:ss@host/", {.scheme = "http", .user = "user", .password = "pa:ss", .host = "host", .path = "/"}},
    {"http://@host", {.scheme = "http", .user = "", .host = "host"}},
    {"http://:@host", {.scheme = "http", .user = "", .password = "", .host = "host"}},
    {"http://[::1]:80/", {.scheme = "http", .host = "[::1]", .port = "80", .path = "/"}},
    {"http://[2001:db8::7]/", {.scheme = "http", .host = "[2001:db8::7]", .path = "/"}},
    {"http://[::ffff:192.0.2.1]", {.scheme = "http", .host = "[::ffff:192.0.2.1]"}},
    {"http://[1:2:3:4:5:6:7:8]", {.scheme = "http", .host = "[1:2:3:4:5:6:7:8]"}},
    {"http://[v1.fe:x]/", {.scheme = "http", .host = "[v1.fe:x]", .path = "/"}},
    {"http://h:/", {.scheme = "http", .host = "h", .port = "", .path = "/"}},
    {"http://h:0080", {.scheme = "http", .host = "h", .port = "0080"}},
    {"http://1.2.3.4/", {.scheme = "http", .host = "1.2.3.4", .path = "/"}},
    {"http://", {.scheme = "http", .host = ""}},
    {"file:///etc/hosts", {.scheme = "file", .host = "", .path = "/etc/hosts"}},
    {"mailto:someone@example.com", {.scheme = "mailto", .path = "someone@example.com"}},
    {"tel:+1-555", {.scheme = "tel", .path = "+1-555"}},
    {"a:b:c", {.scheme = "a", .path = "b:c"}},
    {"twk://notification-screen?title=Inbox", {.scheme = "twk", .host = "notification-screen", .query = "title=Inbox"}},
    {"data:text/calendar,BEGIN:VCALENDAR", {.scheme = "data", .path = "text/calendar,BEGIN:VCALENDAR"}},
    {"http://a/%7e?%20#%41", {.scheme = "http", .host = "a", .path = "/%7e", .query = "%20", .fragment = "%41"}},
    {"http://h?a?b/c:@", {.scheme = "http", .host = "h", .query = "a?b/c:@"}},
    {"http://h/p?#", {.scheme = "http", .host = "h", .path = "/p", .query = "", .fragment = ""}},
    {"/relative/path?q", {.path = "/relative/path", .query = "q"}},
    {"foo/bar:baz", {.path = "foo/bar:baz"}},
    {"//host/p", {.host = "host", .path = "/p"}},
    {"?only", {.query = "only"}},
    {"", {}},
};

TEST(Url, ParsesValidReferencesIntoTheirComponentsAsWritten) {
    for (const auto& c : kValid) {
        SCOPED_TRACE(c.text);
        auto url = Url::parse(c.text);
        ASSERT_TRUE(url);
        // Nothing is normalized: "HTTP" keeps its capitals, "0080" its zeros and "%7e" its escape.
        // That is what lets the text check below demand the exact input.
        EXPECT_EQ(url->components(), c.parts);
        EXPECT_EQ(url->absoluteString(), c.text);
        // Rebuilding from the components gives the same URL back.
        auto rebuilt = Url::fromComponents(url->components());
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(*rebuilt, *url);
    }
}

// Several entries sit right beside a valid one. Port 65536 is one past the largest accepted, and
// "[1:2:3:4:5:6:7::8]" already has eight groups, which leaves none for "::" to stand for. "a_b:c"
// fails because its colon comes in the first segment after something that is no scheme, whereas
// "foo/bar:baz" parses because a slash comes first.
TEST(Url, RefusesTextsThatAreNotValidReferences) {
    const char* invalid[] = {
        " http://x",
        "http://x ",
        "http://exa mple.com",
        "http://x/a b",
        "http://x/\tb",
        "http://x/\n",
        "http://x/%",
        "http://x/%4",
        "http://x/%G1",
        "http://x/?%zz",
        "http://%/",
        "http://x:port",
        "http://x:99999",
        "http://x:-1",
        "http://x:1:2",
        "http://x:65536",
        "http://[::1",
        "http://[::1]x",
        "http://[::g]/",
        "http://[1:2:3:4:5:6:7:8:9]/",
        "http://[1::2::3]/",
        "http://[::256.1.1.1]/",
        "http://[1:2:3:4:5:6:7::8]/",
        "http://[:1]/",
        "http://[1:]/",
        "http://[]/",
        "http://[v.x]/",
        "http://[vg.x]/",
        "http://::1/",
        "http://a@b@c",
        "http://x/<>",
        "http://x/{}",
        "http://x/|",
        "http://x/\\",
        "http://x/\"",
        "http://x/^",
        "http://x/`",
        "http://x/#a#b",
        "http://x/[",
        "http://x/]",
        "http://x/?[",
        "http://exämple.com",
        "http://x/ü",
        "http://x/?q=ü",  // non-ASCII is refused, not encoded
        "1http://x",
        ":foo",
        "a b:c",
        "-a:b",
        "a_b:c",
    };
    for (const char* text : invalid) EXPECT_FALSE(Url::parse(text)) << text;
    EXPECT_FALSE(Url::parse(std::string_view("http://x/\0", 10)));
}

TEST(Url, PortValueIsReadFromItsDigits) {
    // The port component stays "0080" as text; only port() turns it into the number 80.
    EXPECT_EQ(Url::parse("http://h:0080")->port(), 80);
    EXPECT_EQ(Url::parse("http://h:65535")->port(), 65535);
    // An empty port after the colon gives no value, just as a missing one does, although the
    // component is "" in the first case and absent in the second.
    EXPECT_EQ(Url::parse("http://h:/")->port(), nullopt);
    EXPECT_EQ(Url::parse("http://h/")->port(), nullopt);
}

TEST(Url, SettersRebuildTheTextOrRefuseWhatWouldNotParse) {
    struct Case {
        const char* text;
        // Passes on the setter's own result: true when the change was taken, false when it was
        // refused.
        std::function<bool(Url&)> set;
        const char* expected;  // nullptr: refused, URL unchanged
    };
    const Case cases[] = {
        {"https://www.example.com/a?q#f", [](Url& u) { return u.setHost("example.com"); }, "https://example.com/a?q#f"},
        {"http://h/", [](Url& u) { return u.setPath(""); }, "http://h"},
        {"HTTP://h/", [](Url& u) { return u.setScheme("http"); }, "http://h/"},
        {"http://h/#f", [](Url& u) { return u.setFragment(nullopt); }, "http://h/"},
        {"http://h/", [](Url& u) { return u.setQuery("a=%23"); }, "http://h/?a=%23"},
        {"http://h/p", [](Url& u) { return u.setHost(nullopt); }, "http:/p"},
        {"http://h/", [](Url& u) { return u.setQuery("#"); }, nullptr},
        {"http://h/", [](Url& u) { return u.setQuery("a b"); }, nullptr},
        {"http://h/", [](Url& u) { return u.setPath("a"); }, nullptr},    // no "/" after an authority
        {"mailto:x", [](Url& u) { return u.setPath("//x"); }, nullptr},   // would read as an authority
        {"a:b:c", [](Url& u) { return u.setScheme(nullopt); }, nullptr},  // "b:c" would become a scheme
        {"http://h/", [](Url& u) { return u.setHost("a/b"); }, nullptr},
        {"http://h/", [](Url& u) { return u.setHost("::1"); }, nullptr},  // an IP literal needs its brackets
        {"http://h/", [](Url& u) { return u.setHost("[::1]"); }, "http://[::1]/"},
        {"http://h/", [](Url& u) { return u.setScheme("1x"); }, nullptr},
        {"http://u@h:1/p", [](Url& u) { return u.setHost(nullopt); }, nullptr},  // user and port need a host
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from a newly parsed URL, so no change carries over to the next. The
        // result is dereferenced unchecked, so the texts in the table must be valid.
        auto url = *Url::parse(c.text);
        const bool accepted = c.set(url);
        EXPECT_EQ(accepted, c.expected != nullptr);
        // A refused change must leave the old text whole, so c.text itself is the expected value
        // then.
        EXPECT_EQ(url.absoluteString(), c.expected ? c.expected : c.text);
        EXPECT_EQ(Url::parse(url.absoluteString())->components(), url.components());
    }
}

TEST(Url, QueryItemsSplitAndDecodeOnce) {
    auto url = *Url::parse("x://h?a=1&b&c=&a=2&d=%23fff&e=a+b&f=%2523&g=%FF&%6E=v&&h=x=y");
    using Item = Url::QueryItem;
    // The query is split at "&" and then at the first "=" before anything is decoded, so an
    // escaped delimiter cannot split an item and "h=x=y" keeps "x=y" as its value. Names are
    // decoded as well: "%6E" becomes "n". The gap in "&&" counts as an item with an empty name and
    // no value, and "+" is not turned into a space.
    const std::vector<Item> expected = {
        {"a", "1"},    {"b", nullopt}, {"c", ""},    {"a", "2"},
        {"d", "#fff"}, {"e", "a+b"},   {"f", "%23"},  // decoded once only
        {"g", "%FF"},                                 // not UTF-8 once decoded: kept as written
        {"n", "v"},    {"", nullopt},  {"h", "x=y"},
    };
    EXPECT_EQ(url.queryItems(), expected);
    // With a repeated name the first item wins: "a" gives "1", not "2".
    EXPECT_EQ(url.queryItem("a"), "1");
    // An item without "=" and a name that is not there, such as "zz" below, both give nullopt.
    // Only queryItems() tells them apart.
    EXPECT_EQ(url.queryItem("b"), nullopt);
    EXPECT_EQ(url.queryItem("c"), "");
    EXPECT_EQ(url.queryItem("zz"), nullopt);
    // An empty query gives no items at all, unlike the empty piece between two "&" above.
    EXPECT_TRUE(Url::parse("x://h?")->queryItems().empty());
    EXPECT_TRUE(Url::parse("x://h#a=1")->queryItems().empty());
}

// One bad escape fails the whole text: "100%" gives nullopt rather than "100" or the input. The
// decoded bytes must also form valid UTF-8, so "%C3%A9" passes while "%C3", the first half of that
// character, does not. queryItems() differs here, as it keeps such a value as written.
TEST(Url, PercentDecodeFailsOnBadEscapesAndInvalidUtf8) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a%20b", "a b"},
        {"%C3%A9", "\xC3\xA9"},
        {"+", "+"},
        {"%25", "%"},
        {"", ""},
        {"%", nullopt},
        {"%2", nullopt},
        {"%zz", nullopt},
        {"100%", nullopt},
        {"%FF", nullopt},
        {"%C3", nullopt},
        {"%ED%A0%80", nullopt} /* surrogate */,
        {"%C0%AF", nullopt} /* overlong */,
    };
    // The comparison is between optionals, so an empty result for "" is a success and distinct
    // from nullopt.
    for (const auto& [text, expected] : cases) EXPECT_EQ(percentDecode(text), expected) << text;
}

}  // namespace
