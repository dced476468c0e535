#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Console.h"
#include "platform/UrlLoader.h"

namespace twk::platform::net {

// The URL loader on libcurl. All transfers run on one worker thread of the
// loader (libcurl's multi interface), at most `maxConcurrentTransfers` at once,
// counting those that have ended but whose completion has not returned (each
// holds its temporary file open until then); later downloads wait, in one
// queue per asker (`DownloadRequest::queue`), each in the order they were
// asked for. The queues take turns: the next to start is the oldest of the
// queue that holds the fewest transfers, and one queue holds at most all
// slots but one, so another asker's download always finds a slot at once.
// Threads and open descriptors thus stay bounded however many downloads are
// asked for.
// Each body streams into a temporary file; completions run one after another
// on one callback thread of the loader. Only http and https are fetched, on
// the first request and on every redirect (at most 20).
//
// A transfer fails when it is too slow for too long (a drip-fed body), when it
// runs longer than its time limit (an endless body), or when it would leave
// less than a margin of free space on the disk of the temporary folder (a body
// that unpacks to far more than was sent). Temporary files are named
// "twk-download-XXXXXX" and locked while in use; at start-up the loader
// removes those of its folder that no one holds (left by a killed run),
// unless the folder is a link to another one.
//
// A download whose request's `cancelled` flag is raised is dropped: not started
// when still queued, stopped at libcurl's next progress call (about once a
// second) when in flight, its temporary file removed and its completion not
// called unless it has begun.
//
// Going away cancels transfers in flight and waits for them; downloads still
// queued and completions not yet run are dropped (their temporary files
// removed).
class CurlUrlLoader final : public UrlLoader {
public:
    struct Options {
        // Where bodies are written while they arrive; best on the same file
        // system as the folders they are moved to. Made when missing.
        std::filesystem::path temporaryDirectory = std::filesystem::temp_directory_path();
        std::string userAgent = "tarnwick";
        // Transfers at once, with those awaiting their completion; the rest
        // wait their turn.
        std::size_t maxConcurrentTransfers = 4;
        // A transfer that receives less than `lowSpeedBytesPerSecond` for
        // `lowSpeedSeconds` in a row fails, with a console line: a drip-fed
        // body would otherwise hold one of the few transfer slots, and four of
        // them would keep every other download from starting.
        long lowSpeedBytesPerSecond = 1024;
        long lowSpeedSeconds = 15;
        // A transfer fails once it has run this long (time in the queue not counted).
        double maxTransferSeconds = 3600;
        // A transfer fails rather than leave less free space than this on the
        // disk of the temporary folder (counting the rest of a body whose length
        // the server announced).
        std::uint64_t minimumFreeBytes = kMinimumFreeDiskBytes;
        // The free bytes of the file system holding a folder; none when unknown
        // (then there is no check). Empty: statvfs.
        std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeSpace{};
        // Where the loader says why it stopped a transfer. Empty: the console
        // installed when the loader is made.
        std::shared_ptr<Console> console{};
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

// The prefix of the loader's temporary files.
inline constexpr const char* kTemporaryFilePrefix = "twk-download-";

// Removes from `folder` the loader's temporary files that no loader holds
// (left by a killed run); nothing when `folder` is a link, which leads to a
// folder that is not the loader's own. A loader does this when its transfer
// thread starts; a program that makes its loader on the first download calls
// it at start-up.
void removeStaleTemporaryFiles(const std::filesystem::path& folder);

}  // namespace twk::platform::net
