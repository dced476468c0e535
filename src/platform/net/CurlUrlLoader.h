#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/UrlLoader.h"

namespace twk::platform::net {

// The URL loader on libcurl. Each download runs on a thread of its own and
// streams the body into a temporary file; completions run one after another
// on one callback thread of the loader. Only http and https are fetched, on
// the first request and on every redirect (at most 20). A transfer that
// receives nothing for 60 s fails.
//
// Going away cancels transfers in flight and waits for them; completions not
// yet run are dropped (their temporary files removed).
class CurlUrlLoader final : public UrlLoader {
public:
    struct Options {
        // Where bodies are written while they arrive; best on the same file
        // system as the folders they are moved to. Made when missing.
        std::filesystem::path temporaryDirectory = std::filesystem::temp_directory_path();
        std::string userAgent = "tarnwick";
    };

    explicit CurlUrlLoader(Options options);
    ~CurlUrlLoader() override;
    CurlUrlLoader(const CurlUrlLoader&) = delete;
    CurlUrlLoader& operator=(const CurlUrlLoader&) = delete;

    void download(DownloadRequest request, std::function<void(DownloadResponse)> completion) override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// The file name a Content-Disposition header value names: the RFC 5987 form
// "filename*=UTF-8''..." first, then "filename=" (quoted or not). Empty when
// it names none. As sent: not made safe.
std::string fileNameFromContentDisposition(const std::string& value);

// The Netscape cookie-file line that loads `cookie` into libcurl's cookie engine.
std::string curlCookieLine(const HttpCookie& cookie);

}  // namespace twk::platform::net
