#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace twk::platform {

// The free space a download leaves on the disk it is written to: the loader's
// and the page's blobs alike stop rather than fill the disk.
inline constexpr std::uint64_t kMinimumFreeDiskBytes = 100ull * 1024 * 1024;

// One cookie of the web views' store. A domain with a leading "." is a domain
// cookie (sent to that domain and its subdomains); without it the cookie is
// for that host only.
struct HttpCookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    std::optional<double> expiresAt;  // seconds since 1970; none for a session cookie
    friend bool operator==(const HttpCookie&, const HttpCookie&) = default;
};

// The web views' cookie store, as the engine keeps it. Completions run once
// on the main queue, never inside the call.
class CookieStore {
public:
    virtual ~CookieStore() = default;
    // Every cookie of the store.
    virtual void getAllCookies(std::function<void(std::vector<HttpCookie>)> completion) = 0;
    // The cookies the web views would send with a request for `url`, as the
    // store itself chooses them (host-only and domain cookies, path, Secure,
    // expiry, same-site): the app's own downloads of a page's file carry
    // exactly these. None for a text that is no http or https URL.
    virtual void getCookies(const std::string& url, std::function<void(std::vector<HttpCookie>)> completion) = 0;
};

// A download: a GET of `url` whose body goes to a temporary file.
struct DownloadRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers{};
    // Cookies the loader may send. It sends each only where an HTTP client
    // would (domain, path, Secure, expiry), on the first request and on every
    // redirect.
    std::vector<HttpCookie> cookies{};
    // The most body bytes the caller takes; a longer body fails the transfer
    // (absent: no limit beyond the loader's free-space margin).
    std::optional<std::uint64_t> maxBytes{};
    // Raised by the caller when it no longer wants the body: a download still
    // queued never starts, one in flight stops within about a second, and the
    // completion is not called unless it has already begun. None: never cancelled.
    std::shared_ptr<const std::atomic<bool>> cancelled{};
};

struct DownloadResponse {
    // The body on disk; absent when the transfer failed. The loader removes
    // the file after the completion returns, unless the completion moved it.
    std::optional<std::filesystem::path> temporaryFile{};
    // Why the transfer failed (absent on success).
    std::optional<std::string> error{};
    // The HTTP status of the last response (after redirects); 0 when none came.
    int statusCode = 0;
    // The URL of the last response.
    std::string url{};
    std::optional<std::string> mimeType{};
    // The server's name for the file (Content-Disposition), else the last path
    // component of `url`, percent-decoded; "Unknown" when both are empty. As
    // sent: callers must make it safe before using it as a file name.
    std::string suggestedFilename{};
};

// Fetches URLs outside the web view (only http and https; redirects are
// followed). `download` returns at once. Completions run on the loader's own
// callback queue, never on the main queue, and the completions of different
// downloads run one after another there.
class UrlLoader {
public:
    virtual ~UrlLoader() = default;
    virtual void download(DownloadRequest request, std::function<void(DownloadResponse)> completion) = 0;
};

}  // namespace twk::platform
