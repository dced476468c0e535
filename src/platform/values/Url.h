#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk::platform {

// A URL parsed from text with the semantics of the platform's URL-from-text and
// URL components: strict RFC 3986 URI-reference syntax, scheme and host letter
// case kept, no normalisation (no percent-decoding, no dot-segment removal, no
// default-port dropping). A text that is not a valid URL reference does not
// parse: blanks, characters outside the allowed ASCII sets (every non-ASCII
// byte included, as the platform's URL-from-text rejects them), a "%" not
// followed by two hexadecimal digits, a port that is not digits or above 65535.
// Relative references (no scheme) parse too; `scheme` is then absent. The empty
// text is a valid (empty) relative reference; callers that must refuse it
// (loading a page) test for it themselves.
class Url {
public:
    // Every component as written, percent-encoded. `host` present means the
    // text has an authority ("//"); an IP literal keeps its brackets ("[::1]").
    // `port` is the digits as written and may be empty ("http://h:/").
    struct Components {
        std::optional<std::string> scheme{};
        std::optional<std::string> user{};
        std::optional<std::string> password{};
        std::optional<std::string> host{};
        std::optional<std::string> port{};
        std::string path{};
        std::optional<std::string> query{};     // without "?"
        std::optional<std::string> fragment{};  // without "#"

        friend bool operator==(const Components&, const Components&) = default;
    };

    struct QueryItem {
        std::string name;
        std::optional<std::string> value;  // absent for an item without "="
        friend bool operator==(const QueryItem&, const QueryItem&) = default;
    };

    static std::optional<Url> parse(std::string_view text);
    // The URL that these components spell, or none when they do not make a
    // valid URL reference that parses back to exactly these components (a
    // query holding "#", a relative path whose first segment holds ":", a path
    // without leading "/" after an authority, ...).
    static std::optional<Url> fromComponents(const Components& components);

    // The text the URL was parsed from, or rebuilt from its components after a change.
    const std::string& absoluteString() const { return text_; }
    const Components& components() const { return parts_; }

    const std::optional<std::string>& scheme() const { return parts_.scheme; }
    const std::optional<std::string>& user() const { return parts_.user; }
    const std::optional<std::string>& password() const { return parts_.password; }
    const std::optional<std::string>& host() const { return parts_.host; }
    std::optional<int> port() const;  // absent when there is none or it is empty
    const std::string& path() const { return parts_.path; }
    const std::optional<std::string>& query() const { return parts_.query; }
    const std::optional<std::string>& fragment() const { return parts_.fragment; }

    // Component setters take percent-encoded text and rebuild absoluteString().
    // A value that would not make a valid URL with the other components is
    // refused: the URL stays as it was and the setter answers false.
    [[nodiscard]] bool setScheme(std::optional<std::string> v);
    [[nodiscard]] bool setHost(std::optional<std::string> v);
    [[nodiscard]] bool setPath(std::string v);
    [[nodiscard]] bool setQuery(std::optional<std::string> v);
    [[nodiscard]] bool setFragment(std::optional<std::string> v);

    // The query split at "&" into items, each split at its first "=", names and
    // values percent-decoded once ("+" stays "+"; a part that cannot be decoded
    // is kept as written). An absent or empty query has no items.
    std::vector<QueryItem> queryItems() const;
    // The value of the first query item named `name`; absent when there is no
    // such item or it has no "=".
    std::optional<std::string> queryItem(std::string_view name) const;

    // The platform's URL equality: the full texts compared exactly.
    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

private:
    Url() = default;
    [[nodiscard]] bool replace(const Components& changed);

    std::string text_;
    Components parts_;
};

// Whether `scheme` (in any case) is a scheme that browsers, the system or
// other programs handle for everyone: the web's own (http, https, ws, file,
// data, blob, about, javascript...), mail, telephone and messages, file
// transfer and remote shells, chat and news, maps and stores, and the
// browsers' internal pages (chrome, chrome-..., edge, moz-..., view-source...).
// An app that claimed one as its own would take the links of every other program.
bool isStandardUrlScheme(std::string_view scheme);

// The scheme that begins the absolute URL text `text`, in lower case: a
// letter, then letters, digits, "+", "-" or ".", up to the first ":". None
// when the text does not begin so. The rest of the text is not looked at: an
// address that a browser engine keeps as the site wrote it ("%" without two
// hexadecimal digits, "|") has a scheme although it does not parse.
std::optional<std::string> absoluteUrlScheme(std::string_view text);

// Whether `host`, as a URL's host is written, is an IP address: IPv4 in
// dotted decimal ("127.0.0.1") or IPv6 in brackets ("[::1]").
bool isIpAddressHost(std::string_view host);

// Whether `text` is printable ASCII without blanks ("!" to "~"), as every
// address a browser engine gives is: no blank, control character or line
// break that could make one address two for a program that reads it again.
bool isPlainAddressText(std::string_view text);
// The longest address the app hands on (to another program, a browser): far
// above any real link, far below what one argument of a program may hold.
inline constexpr std::size_t kMaxAddressBytes = 32 * 1024;

// Percent-decoding as the platform's removing-percent-encoding: every "%" must
// be followed by two hexadecimal digits and the decoded bytes must be valid
// UTF-8, otherwise there is no result. "+" is not a blank.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace twk::platform
