#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace twk::platform::desktop {

// Fetches images over HTTP(S) on worker threads and hands the bytes back on
// the GLib main context. Going away cancels transfers in flight and waits for
// the workers; completions already queued still run and must check that what
// they update still exists.
class RemoteImageLoader {
public:
    // `bytes` is empty when the transfer failed (bad URL, other scheme,
    // network error, HTTP status of 400 or more, a body over the bound).
    using Done = std::function<void(const std::string& url, std::optional<std::string> bytes)>;

    // No image the app shows comes near this; a server that sends more is
    // refused rather than held in memory.
    static constexpr std::size_t kMaxImageBytes = 16 * 1024 * 1024;

    explicit RemoteImageLoader(std::size_t maxBytes = kMaxImageBytes);
    ~RemoteImageLoader();
    RemoteImageLoader(const RemoteImageLoader&) = delete;
    RemoteImageLoader& operator=(const RemoteImageLoader&) = delete;

    void fetch(const std::string& url, Done done);

private:
    std::size_t maxBytes_;
    std::shared_ptr<std::atomic<bool>> stopping_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
};

}  // namespace twk::platform::desktop
