#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/MainQueue.h"
#include "platform/UrlLoader.h"
#include "platform/WorkQueue.h"

namespace twk::platform::headless {

// A documents folder inside a fresh temporary folder, made on first use and
// removed with the double. A test may point it elsewhere or take it away.
class TemporaryFolders final : public AppFolders {
public:
    TemporaryFolders() = default;
    ~TemporaryFolders() override;
    TemporaryFolders(const TemporaryFolders&) = delete;
    TemporaryFolders& operator=(const TemporaryFolders&) = delete;

    std::optional<std::filesystem::path> documentsDirectory() override;
    // The temporary folder that holds "Documents" (made on first use).
    std::filesystem::path root();

    bool unavailable = false;  // documentsDirectory() gives none

private:
    std::optional<std::filesystem::path> root_;
    bool owned_ = false;  // made by this double, so removed with it
};

// A URL loader that loads nothing: it records each request, and a test
// finishes it with a response of its choosing. The test's thread plays the
// loader's callback queue.
class FakeUrlLoader final : public UrlLoader {
public:
    struct Pending {
        DownloadRequest request;
        std::function<void(DownloadResponse)> completion;
    };

    void download(DownloadRequest request, std::function<void(DownloadResponse)> completion) override;

    // Finishes the oldest pending request: with `body` written to a temporary
    // file in `temporaryFolder`, or as a failed transfer when `body` is absent.
    // The temporary file is removed afterwards unless the completion moved it.
    // False when nothing is pending.
    bool finish(const std::filesystem::path& temporaryFolder, std::optional<std::string> body, int statusCode = 200,
                std::string suggestedFilename = "Unknown");

    std::vector<Pending> pending;
    std::vector<DownloadRequest> requests;  // every request, in order
};

// Whether an HTTP client sends `cookie` with a request for `url` at `now`
// (seconds since 1970): the host domain-matches the cookie's domain (equal, or
// a subdomain of a domain cookie's), the path path-matches, a Secure cookie
// goes over https only, and an expired cookie goes nowhere. Never by substring.
bool cookieApplies(const HttpCookie& cookie, const std::string& url, double now);
// The cookies of `all` that apply to `url`, longest path first (stable).
std::vector<HttpCookie> cookiesFor(const std::vector<HttpCookie>& all, const std::string& url, double now);

// The double's stand-in for a list of public suffixes: the last two labels of
// a host name ("shop.example.com" -> "example.com"); none for an IP address
// or a name of one label.
std::optional<std::string> lastTwoLabels(const std::string& host);

// A cookie store in memory; answers on the main queue. It plays the engine's
// choice of the cookies for a URL with `cookiesFor` at the clock's time when
// it answers, and a browser's same-site rule with `isSameSite` over
// `lastTwoLabels`.
class MemoryCookieStore final : public CookieStore {
public:
    MemoryCookieStore(std::shared_ptr<MainQueue> queue, std::shared_ptr<Clock> clock)
        : queue_(std::move(queue)), clock_(std::move(clock)) {}
    void getAllCookies(std::function<void(std::vector<HttpCookie>)> completion) override;
    void getCookies(const std::string& url, const std::optional<std::string>& askingPage,
                    std::function<void(std::vector<HttpCookie>)> completion) override;
    std::optional<std::string> registrableDomain(const std::string& host) const override { return lastTwoLabels(host); }
    std::vector<HttpCookie> cookies;

private:
    std::shared_ptr<MainQueue> queue_;
    std::shared_ptr<Clock> clock_;
};

// The work queue of the headless platform: its tasks wait on the virtual main
// queue, which plays the worker's thread, so they run in order with
// runUntilIdle() like everything else; `posted` counts the tasks handed to it.
class VirtualWorkQueue final : public WorkQueue {
public:
    explicit VirtualWorkQueue(std::shared_ptr<MainQueue> queue) : queue_(std::move(queue)) {}
    void async(Task task) override {
        ++posted;
        queue_->async(std::move(task));
    }
    std::atomic<int> posted{0};

private:
    std::shared_ptr<MainQueue> queue_;
};

class RecordingDocumentPreview final : public DocumentPreview {
public:
    void present(const std::filesystem::path& file, bool) override { presented.push_back(file); }
    std::vector<std::filesystem::path> presented;
};

}  // namespace twk::platform::headless
