#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/UrlLoader.h"

namespace twk::app {

// Whether an HTTP client sends `cookie` with a request for `url` at `now`
// (seconds since 1970): the host domain-matches the cookie's domain (equal, or
// a subdomain of a domain cookie's), the path path-matches, a Secure cookie
// goes over https only, and an expired cookie goes nowhere. Never by substring.
bool cookieApplies(const platform::HttpCookie& cookie, const std::string& url, double now);
// The cookies of `all` that apply to `url`, longest path first (stable).
std::vector<platform::HttpCookie> cookiesFor(const std::vector<platform::HttpCookie>& all, const std::string& url,
                                             double now);
// The "Cookie" request-header value for `cookies`; none when there are none.
std::optional<std::string> cookieHeader(const std::vector<platform::HttpCookie>& cookies);
// The cookies of the web views' store that apply to `url` now; `completion`
// runs once on the main queue.
void withApplicableCookies(const std::string& url, std::function<void(std::vector<platform::HttpCookie>)> completion);

// Downloads a file with the web view's cookies into the documents folder,
// under the name the server suggests (made safe, and unique when taken), and
// offers it in the share sheet with a text. Keeps no state.
class DocumentManager {
public:
    // The cookies of the web views' store that apply to `url`, as a "Cookie"
    // header value (none when none applies); `completion` runs once on the
    // main queue.
    void getCookies(const std::string& url, std::function<void(std::optional<std::string>)> completion) const;
    // Returns at once. Nothing happens without the main web view's host or for
    // a text that is no URL; only an answer of HTTP 200 is stored, and the share
    // sheet shows only for a file that was written.
    void downloadFile(const std::string& fileUrl, const std::optional<std::string>& text) const;
};

}  // namespace twk::app
