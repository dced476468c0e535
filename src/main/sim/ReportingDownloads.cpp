/*
 * Prints a JSON line for a download's start, its answer and a toast, around calls to the wrapped
 * loader and toast service.
 */
#include "sim/ReportingDownloads.h"

namespace twk::sim {

void ReportingUrlLoader::download(platform::DownloadRequest request,
                                  std::function<void(platform::DownloadResponse)> completion) {
    nlohmann::json cookies = nlohmann::json::array();
    // Only the names of cookies are printed, not their values.
    for (const auto& c : request.cookies) cookies.push_back(c.name);
    out_.emit({{"port", "urlLoader"}, {"call", "download"}, {"url", request.url}, {"cookies", cookies}});
    // Counted before the call, as the completion may run before it returns.
    ++inFlight_;
    // Copied because the request is moved away below.
    const std::string url = request.url;
    inner_->download(std::move(request), [this, url, completion = std::move(completion)](platform::DownloadResponse r) {
        out_.emit({{"port", "urlLoader"},
                   {"call", "done"},
                   {"url", url},
                   {"status", r.statusCode},
                   {"error", r.error ? nlohmann::json(*r.error) : nlohmann::json()}});
        if (completion) completion(r);
        // Lowered last, so a zero count means the completions have returned.
        --inFlight_;
    });
}

void ReportingToastService::show(const std::string& message) {
    out_.emit({{"port", "toast"}, {"call", "show"}, {"message", message}});
    inner_->show(message);
}

}  // namespace twk::sim
