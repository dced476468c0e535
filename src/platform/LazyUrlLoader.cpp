/*
 * Forwards downloads to a loader that the first call makes under the mutex.
 */
#include "platform/LazyUrlLoader.h"

#include <utility>

namespace twk::platform {

LazyUrlLoader::LazyUrlLoader(std::function<std::shared_ptr<UrlLoader>()> make) : make_(std::move(make)) {}

void LazyUrlLoader::download(DownloadRequest request, std::function<void(DownloadResponse)> completion) {
    std::shared_ptr<UrlLoader> loader;
    {
        std::lock_guard lock(mutex_);
        if (!loader_) loader_ = make_();
        // Copied so that the download starts after the lock is released and does not hold up other
        // callers.
        loader = loader_;
    }
    loader->download(std::move(request), std::move(completion));
}

}  // namespace twk::platform
