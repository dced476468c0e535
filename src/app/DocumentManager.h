#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/UrlLoader.h"

namespace twk::app {

// The "Cookie" request-header value for `cookies`; none when there are none.
std::optional<std::string> cookieHeader(const std::vector<platform::HttpCookie>& cookies);
// The cookies the web views' store sends with a request for `url` that the
// page at `askingPage` makes (none for a cross-site request), as the store
// chooses them (the engine's own rules, not a match of ours); without a page,
// a request of the app's own. `completion` runs once on the main queue.
void withApplicableCookies(const std::string& url, const std::optional<std::string>& askingPage,
                           std::function<void(std::vector<platform::HttpCookie>)> completion);

// Downloads a file with the web view's cookies into the documents folder,
// under the name the server suggests (made safe, and unique when taken), and
// offers it in the share sheet with a text. Keeps no state.
class DocumentManager {
public:
    // The cookies of the web views' store that a request for `url` from the
    // page at `askingPage` carries, as a "Cookie" header value (none when none
    // applies, or the request is cross-site); `completion` runs once on the
    // main queue.
    void getCookies(const std::string& url, const std::string& askingPage,
                    std::function<void(std::optional<std::string>)> completion) const;
    // Returns at once. The request is one the page at `askingPage` (its URL or
    // origin) makes: it carries the cookies a browser would send with it from
    // there, and waits in that page's download queue. Nothing happens without
    // the main web view's host or for a text that is no URL; only an answer of
    // HTTP 200 is stored, and the share sheet shows only for a file that was
    // written.
    void downloadFile(const std::string& fileUrl, const std::optional<std::string>& text,
                      const std::string& askingPage) const;
};

}  // namespace twk::app
