#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace twk::platform {

// A URL parsed from text with the semantics of the platform's URL-from-text and
// URL components: RFC 3986 syntax, scheme and host letter case kept, no
// normalisation (no percent-decoding, no dot-segment removal, no default-port
// dropping). A text that is not a valid URL reference does not parse.
// Relative references (no scheme) parse too; `scheme` is then absent.
class Url {
public:
    static std::optional<Url> parse(std::string_view text);

    // The text the URL was parsed from, or rebuilt from its components after a change.
    const std::string& absoluteString() const { return text_; }

    const std::optional<std::string>& scheme() const { return scheme_; }
    const std::optional<std::string>& user() const { return user_; }
    const std::optional<std::string>& password() const { return password_; }
    const std::optional<std::string>& host() const { return host_; }   // as written, brackets kept off for IPv6
    const std::optional<int>& port() const { return port_; }
    const std::string& path() const { return path_; }                  // percent-encoded, as written
    const std::optional<std::string>& query() const { return query_; } // without "?"
    const std::optional<std::string>& fragment() const { return fragment_; } // without "#"

    // Component setters rebuild absoluteString().
    void setScheme(std::optional<std::string> v);
    void setHost(std::optional<std::string> v);
    void setPath(std::string v);
    void setQuery(std::optional<std::string> v);
    void setFragment(std::optional<std::string> v);

    // The value of the first query item named `name`, percent-decoded.
    std::optional<std::string> queryItem(std::string_view name) const;

    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

private:
    void rebuild();

    std::string text_;
    std::optional<std::string> scheme_, user_, password_, host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_, fragment_;
    bool hasAuthority_ = false;
};

}  // namespace twk::platform
