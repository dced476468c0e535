#pragma once

#include <atomic>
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
    // network error, HTTP status of 400 or more).
    using Done = std::function<void(const std::string& url, std::optional<std::string> bytes)>;

    RemoteImageLoader();
    ~RemoteImageLoader();
    RemoteImageLoader(const RemoteImageLoader&) = delete;
    RemoteImageLoader& operator=(const RemoteImageLoader&) = delete;

    void fetch(const std::string& url, Done done);

private:
    std::shared_ptr<std::atomic<bool>> stopping_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
};

}  // namespace twk::platform::desktop
