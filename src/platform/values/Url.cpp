/*
 * Takes URL text apart under strict syntax checks, puts it together again from components, and
 * answers questions about schemes, hosts and percent-encoding. Url::parse() cuts off the fragment,
 * then the query, scheme and authority, and what remains is the path; each piece is checked before
 * it is stored. A setter changes a copy of the components and sends it through build() and parse()
 * again, so text and components change together or not at all. The free functions at the end work
 * on plain text and need no parsed Url.
 */
#include "platform/values/Url.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace twk::platform {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The character must have passed isHex(); anything else gives a meaningless number.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=': return true;
        default: return false;
    }
}
bool isPchar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@'; }

// Every character of `s` is allowed by `allowed` or starts a valid percent escape.
template <typename Allowed>
bool validEncoded(std::string_view s, Allowed allowed) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            // The second digit's index, i + 2, must lie inside the text: "%41" passes with 2 < 3,
            // while "%4" is refused. Escapes are handled before `allowed` is asked, so the
            // callers' character sets leave out "%".
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

bool validScheme(std::string_view s) {
    // The empty test comes first because s[0] and substr(1) need at least one character. It also
    // makes a text that starts with ":" fail to parse.
    if (s.empty() || !isAlpha(s[0])) return false;
    for (char c : s.substr(1))
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

bool validDecOctet(std::string_view s) {
    // Three digits at most also bounds the sum below to 999, so it cannot overflow.
    if (s.empty() || s.size() > 3) return false;
    for (char c : s)
        if (!isDigit(c)) return false;
    if (s.size() > 1 && s[0] == '0') return false;  // no leading zeros
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v <= 255;
}

bool validIPv4(std::string_view s) {
    // Cuts off three octets and leaves the fourth for the return. "1.2.3.4.5" leaves "4.5", which
    // fails because a dot is not a digit.
    for (int i = 0; i < 3; ++i) {
        const auto dot = s.find('.');
        if (dot == std::string_view::npos || !validDecOctet(s.substr(0, dot))) return false;
        s.remove_prefix(dot + 1);
    }
    return validDecOctet(s);
}

bool validH16(std::string_view s) {
    if (s.empty() || s.size() > 4) return false;
    for (char c : s)
        if (!isHex(c)) return false;
    return true;
}

// Counts the 16-bit pieces of a ":"-separated run of h16 (the last of which may
// be a dotted IPv4 address when `ipv4Tail`); -1 when the run is malformed.
int countPieces(std::string_view s, bool ipv4Tail) {
    // An empty side is normal next to "::". A wholly empty address still fails, as its count of 0
    // is not 8.
    if (s.empty()) return 0;
    int n = 0;
    while (true) {
        const auto colon = s.find(':');
        const auto piece = s.substr(0, colon);
        if (colon == std::string_view::npos) {
            if (validH16(piece)) return n + 1;
            if (ipv4Tail && validIPv4(piece)) return n + 2;
            return -1;
        }
        if (!validH16(piece)) return -1;
        ++n;
        s.remove_prefix(colon + 1);
        if (s.empty()) return -1;  // a trailing single ":"
    }
}

bool validIPv6(std::string_view s) {
    // Without "::" all eight pieces must be written. With it, at most seven may be, because the
    // gap stands for at least one zero piece: "::1" counts 0 + 1. A dotted tail is allowed only on
    // the right, where the address ends.
    const auto gap = s.find("::");
    if (gap == std::string_view::npos) return countPieces(s, true) == 8;
    const auto left = s.substr(0, gap);
    const auto right = s.substr(gap + 2);
    // A second gap would leave the length of both undecided. ":::1" gets past this test but leaves
    // ":1", whose empty first piece countPieces() refuses.
    if (right.find("::") != std::string_view::npos) return false;
    const int l = countPieces(left, false);
    const int r = countPieces(right, true);
    return l >= 0 && r >= 0 && l + r <= 7;
}

bool validIPvFuture(std::string_view s) {
    // The shortest form has four characters, such as "v1.a": the letter, one hexadecimal digit,
    // the dot and one character.
    if (s.size() < 4 || (s[0] != 'v' && s[0] != 'V')) return false;
    std::size_t i = 1;
    while (i < s.size() && isHex(s[i])) ++i;
    if (i == 1 || i >= s.size() || s[i] != '.') return false;
    const auto rest = s.substr(i + 1);
    if (rest.empty()) return false;
    for (char c : rest)
        if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
    return true;
}

bool validHost(std::string_view h) {
    if (!h.empty() && h.front() == '[') {
        if (h.size() < 2 || h.back() != ']') return false;
        const auto inner = h.substr(1, h.size() - 2);
        return validIPv6(inner) || validIPvFuture(inner);
    }
    // An IPv4 address is also a valid registered name.
    return validEncoded(h, [](char c) { return isUnreserved(c) || isSubDelim(c); });
}

// Digits only (possibly none), value at most 65535.
bool validPort(std::string_view p) {
    long v = 0;
    for (char c : p) {
        if (!isDigit(c)) return false;
        v = v * 10 + (c - '0');
        // Tested after each digit, so v stays small however long the text is. Leading zeros are
        // accepted: "00080" is 80.
        if (v > 65535) return false;
    }
    return true;
}

bool validPath(std::string_view p) {
    return validEncoded(p, [](char c) { return isPchar(c) || c == '/'; });
}

bool validQueryOrFragment(std::string_view q) {
    return validEncoded(q, [](char c) { return isPchar(c) || c == '/' || c == '?'; });
}

// User, password and port are written only beside a host, and a password only beside a user.
// Components that break this lose a part in the text, which fromComponents() notices when it
// compares.
std::string build(const Url::Components& c) {
    std::string s;
    if (c.scheme) s += *c.scheme + ":";
    if (c.host) {
        s += "//";
        if (c.user) {
            s += *c.user;
            if (c.password) s += ":" + *c.password;
            s += "@";
        }
        s += *c.host;
        if (c.port) s += ":" + *c.port;
    }
    s += c.path;
    if (c.query) s += "?" + *c.query;
    if (c.fragment) s += "#" + *c.fragment;
    return s;
}

// Whether the bytes form valid UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra;
        std::uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Bytes 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 could only start
        // overlong forms, so neither may lead. Starting at 0xC2 also means that two-byte forms
        // need no overlong test later: the smallest is 2 << 6 = 0x80.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
        } else return false;
        // The last continuation byte has index i + extra, so a character cut short by the end of
        // the text is refused before it is read.
        if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cb & 0x3F);
        }
        // The value is known only once all bytes are joined. E2 82 AC gives 0x20AC and passes; E0
        // 80 AF gives 0x2F, which is below 0x800 and so overlong.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    Components c;
    std::string_view rest = text;

    // The fragment goes first because it may itself hold "?", "/" and ":", which the later steps
    // would take for separators. A second "#" stays in the fragment and is refused there.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        const auto fragment = rest.substr(hash + 1);
        if (!validQueryOrFragment(fragment)) return std::nullopt;
        c.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    // Cut at the first "?", so a later one belongs to the query: "a?b?c" has the query "b?c". It
    // must go before the scheme is sought, since a query may hold ":" and "/".
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        const auto query = rest.substr(question + 1);
        if (!validQueryOrFragment(query)) return std::nullopt;
        c.query = std::string(query);
        rest = rest.substr(0, question);
    }

    // A ":" before any "/" ends the scheme; when what precedes it is not a
    // valid scheme the text is a relative reference whose first path segment
    // holds a ":", which the grammar forbids.
    if (const auto mark = rest.find_first_of(":/"); mark != std::string_view::npos && rest[mark] == ':') {
        const auto scheme = rest.substr(0, mark);
        if (!validScheme(scheme)) return std::nullopt;
        c.scheme = std::string(scheme);
        rest.remove_prefix(mark + 1);
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        auto authority = rest.substr(0, slash);
        // The slash stays with the path, so after an authority the path is either empty or starts
        // with "/": "//h/p" gives "h" and "/p".
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);

        // Cut at the first "@"; another one falls into the host or port, and neither accepts it.
        if (const auto at = authority.find('@'); at != std::string_view::npos) {
            const auto userinfo = authority.substr(0, at);
            const auto colon = userinfo.find(':');
            const auto user = userinfo.substr(0, colon);
            if (!validEncoded(user, [](char ch) { return isUnreserved(ch) || isSubDelim(ch); })) return std::nullopt;
            c.user = std::string(user);
            // The first colon separates, so "u:p:q" has the password "p:q". "u:" has an empty
            // password, which is kept apart from none so that the text can be rebuilt exactly.
            if (colon != std::string_view::npos) {
                const auto password = userinfo.substr(colon + 1);
                if (!validEncoded(password, [](char ch) { return isUnreserved(ch) || isSubDelim(ch) || ch == ':'; }))
                    return std::nullopt;
                c.password = std::string(password);
            }
            authority.remove_prefix(at + 1);
        }

        std::string_view host = authority;
        std::optional<std::string_view> port;
        // A bracketed host contains colons of its own, so the port is looked for only after the
        // "]", where nothing but ":" may follow.
        if (!authority.empty() && authority.front() == '[') {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            const auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
            // "h:" gives a port that is present but empty. Further colons end up in the port and
            // fail its digit test.
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (!validHost(host)) return std::nullopt;
        c.host = std::string(host);
        if (port) {
            if (!validPort(*port)) return std::nullopt;
            c.port = std::string(*port);
        }
    }

    if (!validPath(rest)) return std::nullopt;
    c.path = std::string(rest);

    // Reached only when every piece has passed, so no half-filled Url gets out. The text is kept
    // exactly as given.
    Url url;
    url.text_ = std::string(text);
    url.parts_ = std::move(c);
    return url;
}

std::optional<Url> Url::fromComponents(const Components& components) {
    auto url = parse(build(components));
    // Parsing successfully is not enough, because the text may read back differently. A path "//x"
    // without a host builds "//x", which parses as host "x" with an empty path, so the result is
    // none.
    if (!url || url->parts_ != components) return std::nullopt;
    return url;
}

std::optional<int> Url::port() const {
    if (!parts_.port || parts_.port->empty()) return std::nullopt;
    int v = 0;
    for (char c : *parts_.port) v = v * 10 + (c - '0');  // at most 65535 by parsing
    return v;
}

// The new URL is complete before it is moved in, so a refusal leaves both text and components
// untouched.
bool Url::replace(const Components& changed) {
    auto rebuilt = fromComponents(changed);
    if (!rebuilt) return false;
    *this = std::move(*rebuilt);
    return true;
}

bool Url::setScheme(std::optional<std::string> v) {
    auto c = parts_;
    c.scheme = std::move(v);
    return replace(c);
}

// Removing the host is refused while a user, password or port remains, since build() drops those
// without a host and the comparison fails.
bool Url::setHost(std::optional<std::string> v) {
    auto c = parts_;
    c.host = std::move(v);
    return replace(c);
}

// With a host, the path must be empty or start with "/"; without one, it must not start with "//".
bool Url::setPath(std::string v) {
    auto c = parts_;
    c.path = std::move(v);
    return replace(c);
}

// Absent and empty differ: absent removes the "?", while an empty string leaves a bare "?" at the
// end of the query's place.
bool Url::setQuery(std::optional<std::string> v) {
    auto c = parts_;
    c.query = std::move(v);
    return replace(c);
}

bool Url::setFragment(std::optional<std::string> v) {
    auto c = parts_;
    c.fragment = std::move(v);
    return replace(c);
}

// Items are split first and decoded afterwards, so an encoded "%26" or "%3D" stays inside its name
// or value. "a=1&b&c=x=y" gives a with "1", b without a value, and c with "x=y".
std::vector<Url::QueryItem> Url::queryItems() const {
    std::vector<QueryItem> items;
    if (!parts_.query || parts_.query->empty()) return items;
    auto decoded = [](std::string_view s) {
        auto d = percentDecode(s);
        return d ? std::move(*d) : std::string(s);
    };
    std::string_view rest = *parts_.query;
    while (true) {
        const auto amp = rest.find('&');
        const auto item = rest.substr(0, amp);
        const auto eq = item.find('=');
        QueryItem q;
        q.name = decoded(item.substr(0, eq));
        if (eq != std::string_view::npos) q.value = decoded(item.substr(eq + 1));
        items.push_back(std::move(q));
        // Tested after the item is added, so empty items count too: "a&" gives a second item with
        // an empty name.
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

// Names are compared decoded, so `name` must not be percent-encoded. The first match decides even
// without a value: for "a&a=1" the answer is none.
std::optional<std::string> Url::queryItem(std::string_view name) const {
    for (auto& item : queryItems())
        if (item.name == name) return item.value;
    return std::nullopt;
}

std::optional<std::string> absoluteUrlScheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || !validScheme(text.substr(0, colon))) return std::nullopt;
    std::string scheme(text.substr(0, colon));
    // The scheme has passed validScheme(), so it is plain ASCII and only A to Z need changing.
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return scheme;
}

// Narrower than what parse() accepts in brackets: a host such as "[v1.a]" is valid there but is no
// IP address here. IPv6 without brackets is answered false.
bool isIpAddressHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return validIPv6(host.substr(1, host.size() - 2));
    return validIPv4(host);
}

// An empty text passes, so a caller that needs an address has to test for that as well.
bool isPlainAddressText(std::string_view text) {
    for (const unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

bool isStandardUrlScheme(std::string_view scheme) {
    std::string lower(scheme);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Only the argument is lowered, so an entry with a capital letter would never match.
    static constexpr std::string_view kStandard[] = {
        // The web and its pages.
        "http", "https", "ws", "wss", "file", "data", "blob", "about", "javascript", "vbscript", "filesystem",
        "view-source", "resource", "jar", "urn", "ipfs", "ipns",
        // Mail, telephone and messages.
        "mailto", "tel", "sms", "smsto", "mms", "mmsto", "callto", "sip", "sips", "fax", "facetime", "facetime-audio",
        "facetime-group", "im", "xmpp", "irc", "ircs", "irc6", "matrix", "news", "nntp", "snews",
        // File transfer, shares and remote shells.
        "ftp", "ftps", "sftp", "ssh", "telnet", "rlogin", "smb", "cifs", "nfs", "afp", "dav", "davs", "webdav",
        "webcal", "ldap", "ldaps", "git", "svn", "svn+ssh", "rtsp", "rtmp", "magnet", "bitcoin",
        // The system's own: maps, stores, apps, settings.
        "geo", "maps", "market", "intent", "content", "android-app", "itms", "itms-apps", "itms-services", "appstream",
        "apt", "trash", "recent", "computer", "network", "burn", "help", "ghelp", "man", "info",
        // The browsers' internal pages.
        "chrome", "edge", "opera", "brave", "vivaldi", "safari", "webkit", "devtools", "wyciwyg", "isolated-app"};
    // Whole names come first because the family prefixes below end in "-" or "+": "chrome" matches
    // only through this list, "chrome-extension" only through its prefix.
    for (const auto standard : kStandard)
        if (lower == standard) return true;
    // Families of internal pages: chrome-extension, chrome-untrusted,
    // edge-..., moz-extension, ms-..., web+... (a page's own handlers).
    for (const std::string_view family : {"chrome-", "edge-", "moz-", "ms-", "opera-", "brave-", "web+", "x-apple-"})
        if (lower.starts_with(family)) return true;
    return false;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Decoding goes through the text once and does not look at its own output again: "%2541"
        // gives "%41", not "A".
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    // Checked on the whole result because one character may span several escapes: "%C3%A9" gives
    // the bytes 195 and 169, which are valid only together.
    if (!validUtf8(out)) return std::nullopt;
    return out;
}

}  // namespace twk::platform
