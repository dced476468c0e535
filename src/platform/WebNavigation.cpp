/*
 * Splits URL text into scheme, host and port by hand and answers origin questions from the result.
 * Text that originOfUrl cannot read yields an empty SecurityOrigin, which the same-origin and
 * same-site checks refuse and originText writes as "null". The javascript test scans the raw text
 * instead, because originOfUrl does not skip the blanks and line breaks that a browser drops.
 */
#include "platform/WebNavigation.h"

#include "platform/values/Url.h"

namespace twk::platform {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale and other bytes pass
// through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int defaultPort(const std::string& protocol) {
    if (protocol == "http" || protocol == "ws") return 80;
    if (protocol == "https" || protocol == "wss") return 443;
    return 0;
}

}  // namespace

SecurityOrigin originOfUrl(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    const auto scheme = url.substr(0, colon);
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = scheme[i];
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(alpha || (i > 0 && other))) return {};
    }
    auto rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return {};
    rest = rest.substr(2);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return {};
        // An IPv6 literal keeps its brackets, and its inner colons are not taken for the port
        // separator: "[::1]:8080" gives host "[::1]" and port "8080".
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return {};
            port = authority.substr(close + 2);
        }
    } else if (const auto c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
    }
    if (host.empty()) return {};
    SecurityOrigin origin{lower(scheme), lower(host), 0};
    if (!port.empty()) {
        // At most five digits keep the sum below 100000, so it cannot overflow before the range
        // check.
        if (port.size() > 5) return {};
        int value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return {};
            value = value * 10 + (c - '0');
        }
        if (value > 65535) return {};
        origin.port = value == defaultPort(origin.protocol) ? 0 : value;
    }
    return origin;
}

bool isWebAddressText(std::string_view url) {
    if (url.size() > kMaxAddressBytes || !isPlainAddressText(url)) return false;
    const SecurityOrigin origin = originOfUrl(url);
    return (origin.protocol == "http" || origin.protocol == "https") && !origin.host.empty();
}

std::string originText(const SecurityOrigin& origin) {
    if (origin.protocol.empty()) return "null";
    std::string text = origin.protocol + "://" + origin.host;
    if (origin.port != 0) text += ":" + std::to_string(origin.port);
    return text;
}

bool isJavaScriptUrl(std::string_view url) {
    // A browser's URL parser strips leading and trailing C0 controls and
    // spaces, and removes every tab and line break, before it reads the scheme.
    constexpr std::string_view scheme = "javascript";
    std::size_t i = 0;
    while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
    std::size_t matched = 0;
    for (; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '\t' || c == '\n' || c == '\r') continue;
        // The whole name has matched, so the next character kept decides: "java\nscript:" passes,
        // "javascripts:" and "javascript :" do not.
        if (matched == scheme.size()) return c == ':';
        const char lowerCase = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lowerCase != scheme[matched]) return false;
        ++matched;
    }
    return false;
}

bool isSameOrigin(const SecurityOrigin& a, const SecurityOrigin& b) {
    // Two opaque origins are equal member by member but must not count as the same origin, so
    // empty parts are refused first.
    if (a.protocol.empty() || b.protocol.empty() || a.host.empty() || b.host.empty()) return false;
    const auto pa = lower(a.protocol), pb = lower(b.protocol);
    // An origin built elsewhere may carry its default port explicitly; for https, 0 and 443 both
    // become 443 here.
    auto effective = [](int port, const std::string& protocol) { return port == 0 ? defaultPort(protocol) : port; };
    return pa == pb && lower(a.host) == lower(b.host) && effective(a.port, pa) == effective(b.port, pb);
}

bool isSameSite(std::string_view url, std::string_view page, const RegistrableDomain& registrable) {
    const SecurityOrigin target = originOfUrl(url);
    const SecurityOrigin asking = originOfUrl(page);
    const auto web = [](const SecurityOrigin& o) { return o.protocol == "http" || o.protocol == "https"; };
    if (!web(target) || !web(asking) || target.protocol != asking.protocol) return false;
    if (target.host == asking.host) return true;
    // With a public suffix list, "a.example.co.uk" and "b.example.co.uk" both become
    // "example.co.uk"; a host without a registrable domain stands for itself.
    const auto site = [&](const std::string& host) { return registrable(host).value_or(host); };
    return site(target.host) == site(asking.host);
}

}  // namespace twk::platform
