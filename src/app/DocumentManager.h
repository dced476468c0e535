#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/UrlLoader.h"

namespace twk::app {

// The "Cookie" request-header value for `cookies`; none when there are none.
std::optional<std::string> cookieHeader(const std::vector<platform::HttpCookie>& cookies);
// The cookies the web views' store sends with a request for `url`, as the
// store chooses them (the engine's own rules, not a match of ours);
// `completion` runs once on the main queue.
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
