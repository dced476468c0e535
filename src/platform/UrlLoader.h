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
    // The cookies a browser sends with a request for `url` that the page at
    // `askingPage` (its URL or origin) makes: the store's own choice for `url`
    // (host-only and domain cookies, path, Secure, expiry) when the request is
    // same-site (the same scheme, and hosts of the same registrable domain),
    // and none when it is cross-site or the page's site is unknown (an opaque
    // origin, no host), so that a page never has the app send another site's
    // cookies. Without a page (`askingPage` none: a request of the app's own)
    // the store's choice for `url` alone. None for a text that is no http or
    // https URL.
    virtual void getCookies(const std::string& url, const std::optional<std::string>& askingPage,
                            std::function<void(std::vector<HttpCookie>)> completion) = 0;
    // The registrable domain by which the store tells sites apart, for a host
    // in lower case (see RegistrableDomain): "example.co.uk" for
    // "www.example.co.uk". Answers at once.
    virtual std::optional<std::string> registrableDomain(const std::string& host) const = 0;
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
    // Who asked for it (the asking page's origin; empty: the app itself).
    // Downloads wait in one queue per asker, served in turns, and one asker's
    // downloads never hold every transfer slot: a page that asks for hundreds
    // of slow downloads holds up its own, not the rest.
    std::string queue{};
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
