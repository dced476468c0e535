#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/UrlLoader.h"

namespace twk::platform {

// A URL loader made on its first download. The network library's set-up (its
// TLS libraries, its transfer threads) costs memory that a start which
// fetches nothing outside the web view never needs.
class LazyUrlLoader final : public UrlLoader {
public:
    // `make` must give a loader; it is called once, by the first download,
    // on whichever thread that runs.
    explicit LazyUrlLoader(std::function<std::shared_ptr<UrlLoader>()> make);

    void download(DownloadRequest request, std::function<void(DownloadResponse)> completion) override;

private:
    std::mutex mutex_;
    std::function<std::shared_ptr<UrlLoader>()> make_;
    std::shared_ptr<UrlLoader> loader_;
};

}  // namespace twk::platform
