/*
 * Provides folders, downloads and cookies without a network. A download waits in a list until the
 * test finishes it, which writes the body to a real file, runs the completion and then clears the
 * file away. Cookie requests are answered later through the main queue, filtered by HTTP-style
 * rules for domain, path, security and expiry.
 */
#include "platform/headless/DownloadDoubles.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "platform/WebNavigation.h"
#include "platform/values/Url.h"

namespace twk::platform::headless {

namespace fs = std::filesystem;

TemporaryFolders::~TemporaryFolders() {
    // The double's own scratch folder: made by mkdtemp below, nothing else in it
    // belongs to anyone.
    if (root_ && owned_) {
        // The error code form does not throw on a file system error, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(*root_, ec);
    }
}

fs::path TemporaryFolders::root() {
    if (!root_) {
        std::string pattern = (fs::temp_directory_path() / "twk-folders-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name only
        // after it succeeds.
        owned_ = ::mkdtemp(pattern.data()) != nullptr;
        // Without a folder of its own the double works in the system's
        // temporary folder, which it then never removes.
        root_ = owned_ ? fs::path(pattern) : fs::temp_directory_path();
    }
    return *root_;
}

std::optional<fs::path> TemporaryFolders::documentsDirectory() {
    if (unavailable) return std::nullopt;
    const fs::path documents = root() / "Documents";
    std::error_code ec;
    fs::create_directories(documents, ec);
    return documents;
}

void FakeUrlLoader::download(DownloadRequest request, std::function<void(DownloadResponse)> completion) {
    requests.push_back(request);
    pending.push_back({std::move(request), std::move(completion)});
}

bool FakeUrlLoader::finish(const fs::path& temporaryFolder, std::optional<std::string> body, int statusCode,
                           std::string suggestedFilename) {
    if (pending.empty()) return false;
    // Taken off the list before the completion runs, so a completion that starts another download
    // adds to a consistent list and the new request waits for its own finish().
    Pending next = std::move(pending.front());
    pending.erase(pending.begin());
    DownloadResponse response;
    response.url = next.request.url;
    if (body) {
        static int counter = 0;
        const fs::path file = temporaryFolder / ("download-" + std::to_string(++counter) + ".tmp");
        // The stream is a temporary, closed at the end of this statement, so the whole body is on
        // disk before the completion reads it.
        std::ofstream(file, std::ios::binary) << *body;
        response.temporaryFile = file;
        response.statusCode = statusCode;
        response.suggestedFilename = std::move(suggestedFilename);
    } else {
        response.error = "The network connection was lost.";
    }
    next.completion(response);
    if (response.temporaryFile) {
        std::error_code ec;
        // If the completion moved the file away there is nothing left to remove, and the error
        // code keeps that quiet.
        fs::remove(*response.temporaryFile, ec);
    }
    return true;
}

void MemoryCookieStore::getAllCookies(std::function<void(std::vector<HttpCookie>)> completion) {
    // The cookies are copied at the time of the call, so changes made before the queue runs do not
    // show in the answer.
    queue_->async([completion = std::move(completion), cookies = cookies] { completion(cookies); });
}

void MemoryCookieStore::getCookies(const std::string& url, const std::optional<std::string>& askingPage,
                                   std::function<void(std::vector<HttpCookie>)> completion) {
    // The same-site decision and the copy of the cookies are made now, but expiry is judged when
    // the queue runs the task. A cross-site asking page still gets an answer, an empty list; no
    // asking page means no such restriction.
    const bool sent = !askingPage || isSameSite(url, *askingPage, lastTwoLabels);
    queue_->async([completion = std::move(completion), cookies = sent ? cookies : std::vector<HttpCookie>{}, url,
                   clock = clock_] { completion(cookiesFor(cookies, url, clock->now())); });
}

std::optional<std::string> lastTwoLabels(const std::string& host) {
    if (host.empty() || host.front() == '[' || host.find_first_not_of("0123456789.") == std::string::npos)
        return std::nullopt;
    const auto last = host.rfind('.');
    // A dot at position 0 must be turned away here, as last - 1 below would wrap round and search
    // the whole name.
    if (last == std::string::npos || last == 0) return std::nullopt;
    const auto before = host.rfind('.', last - 1);
    // For "shop.example.com" the dot before "example" is found and the rest returned;
    // "example.com" has no earlier dot and is returned whole.
    return before == std::string::npos ? host : host.substr(before + 1);
}

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

bool cookieApplies(const HttpCookie& cookie, const std::string& url, double now) {
    const auto parsed = Url::parse(url);
    if (!parsed || !parsed->scheme() || !parsed->host() || parsed->host()->empty()) return false;
    const std::string scheme = lower(*parsed->scheme());
    if (scheme != "http" && scheme != "https") return false;
    if (cookie.secure && scheme != "https") return false;
    // A cookie that expires exactly at now is already expired; one without an expiry time passes.
    if (cookie.expiresAt && *cookie.expiresAt <= now) return false;

    const std::string host = lower(*parsed->host());
    std::string domain = lower(cookie.domain);
    if (domain.empty()) return false;
    // A leading dot marks a domain cookie, which also covers subdomains; without it the host must
    // be equal.
    if (domain.front() == '.') {
        domain.erase(0, 1);
        if (domain.empty()) return false;
        // The character before the suffix must be a dot: ".example.com" covers "shop.example.com"
        // but not "myexample.com".
        const bool subdomain =
            host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
        if (host != domain && !subdomain) return false;
    } else if (host != domain) {
        return false;
    }

    const std::string requestPath = parsed->path().empty() ? "/" : parsed->path();
    const std::string cookiePath = cookie.path.empty() ? "/" : cookie.path;
    if (requestPath == cookiePath) return true;
    if (!requestPath.starts_with(cookiePath)) return false;
    // The request path is longer than the cookie path here, so the index is in range. "/docs"
    // covers "/docs/a" but not "/docsets".
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

std::vector<HttpCookie> cookiesFor(const std::vector<HttpCookie>& all, const std::string& url, double now) {
    std::vector<HttpCookie> out;
    for (const auto& cookie : all)
        if (cookieApplies(cookie, url, now)) out.push_back(cookie);
    // Stability keeps cookies with equally long paths in their stored order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.path.size() > b.path.size(); });
    return out;
}

}  // namespace twk::platform::headless
