#include "platform/net/CurlUrlLoader.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Services.h"
#include "platform/net/CurlLibrary.h"
#include "platform/values/Url.h"

namespace twk::platform::net {

namespace fs = std::filesystem;

namespace {

// How often (in bytes written) a transfer looks at the free space left.
constexpr std::uint64_t kFreeSpaceCheckInterval = 1024 * 1024;
// "XXXXXX" of mkstemp.
constexpr std::size_t kTemporaryNameSuffix = 6;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The value of parameter `name` in a header value of "; "-separated
// parameters; quoted strings are unquoted. Absent when there is none.
std::optional<std::string> headerParameter(const std::string& value, const std::string& name) {
    std::size_t i = 0;
    while (i < value.size()) {
        const auto semi = value.find(';', i);
        if (semi == std::string::npos) break;
        i = semi + 1;
        const auto eq = value.find('=', i);
        if (eq == std::string::npos) break;
        const std::string key = lower(trim(value.substr(i, eq - i)));
        std::size_t p = eq + 1;
        while (p < value.size() && (value[p] == ' ' || value[p] == '\t')) ++p;
        std::string parsed;
        if (p < value.size() && value[p] == '"') {
            ++p;
            while (p < value.size() && value[p] != '"') {
                if (value[p] == '\\' && p + 1 < value.size()) ++p;
                parsed.push_back(value[p++]);
            }
            i = p + 1;
        } else {
            const auto end = value.find(';', p);
            parsed = trim(value.substr(p, end == std::string::npos ? std::string::npos : end - p));
            i = end == std::string::npos ? value.size() : end;
        }
        if (key == name) return parsed;
    }
    return std::nullopt;
}

std::string lastPathComponent(const std::string& url) {
    auto parsed = Url::parse(url);
    if (!parsed) return "";
    const std::string& path = parsed->path();
    std::string last = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (auto decoded = percentDecode(last)) return *decoded;
    return last;
}

std::optional<std::uint64_t> statvfsFreeSpace(const fs::path& folder) {
    struct statvfs s {};
    if (::statvfs(folder.c_str(), &s) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

// Whether the open file `fd` is the file at `path` (not one made there since).
bool sameFile(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isCancelled(const DownloadRequest& request) { return request.cancelled && request.cancelled->load(); }

}  // namespace

std::string fileNameFromContentDisposition(const std::string& value) {
    if (auto extended = headerParameter(value, "filename*")) {
        // charset'language'percent-encoded
        const auto first = extended->find('\'');
        const auto second = first == std::string::npos ? std::string::npos : extended->find('\'', first + 1);
        if (second != std::string::npos && lower(extended->substr(0, first)) == "utf-8") {
            if (auto decoded = percentDecode(extended->substr(second + 1)); decoded && !decoded->empty())
                return *decoded;
        }
    }
    if (auto plain = headerParameter(value, "filename")) return *plain;
    return "";
}

std::string curlCookieLine(const HttpCookie& cookie) {
    const bool domainCookie = !cookie.domain.empty() && cookie.domain.front() == '.';
    std::string line = cookie.httpOnly ? "#HttpOnly_" : "";
    line += cookie.domain;
    line += domainCookie ? "\tTRUE\t" : "\tFALSE\t";
    line += cookie.path.empty() ? "/" : cookie.path;
    line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(cookie.expiresAt ? std::max<long long>(1, static_cast<long long>(*cookie.expiresAt)) : 0);
    line += "\t" + cookie.name + "\t" + cookie.value;
    return line;
}

struct CurlUrlLoader::Impl {
    using Completion = std::function<void(DownloadResponse)>;

    struct Waiting {
        DownloadRequest request;
        Completion completion;
    };

    // A transfer on the worker thread.
    struct Transfer {
        Impl* impl = nullptr;
        DownloadRequest request;
        Completion completion;
        CURL* curl = nullptr;
        curl_slist* headers = nullptr;
        char errorText[CURL_ERROR_SIZE] = {0};
        std::string path;  // the temporary file
        FILE* file = nullptr;
        int lockFd = -1;  // holds the lock on the temporary file until its completion has run
        std::string contentDisposition;
        std::string contentType;
        std::uint64_t written = 0;
        std::uint64_t nextSpaceCheck = 0;
        std::optional<std::string> failure;  // why the loader stopped it

        ~Transfer() {
            if (file) std::fclose(file);
            if (curl) impl->lib->easyCleanup(curl);
            impl->lib->slistFreeAll(headers);
        }
    };

    // A response waiting for the callback thread.
    struct Finished {
        Completion completion;
        DownloadResponse response;
        int lockFd = -1;
        std::shared_ptr<const std::atomic<bool>> cancelled;
    };

    Options options;
    // Null when libcurl could not be loaded: then every download fails with
    // `libraryError`.
    const CurlLibrary* lib = nullptr;
    std::string libraryError;
    CURLM* multi = nullptr;

    std::mutex mutex;
    std::deque<Waiting> waiting;  // under `mutex`
    bool stopping = false;        // under `mutex`
    std::thread worker;

    std::condition_variable wake;
    std::deque<Finished> finished;  // under `mutex`
    // Transfers ended whose completion has not returned yet (queued in
    // `finished` or running): each holds its temporary file open, so they
    // count against the cap with the transfers in flight. Under `mutex`.
    std::size_t answering = 0;
    bool callbackStop = false;  // under `mutex`
    std::thread callbackThread;

    // --- temporary files ------------------------------------------------------

    // A new locked temporary file, or false with `error` set.
    bool openTemporaryFile(Transfer& t, std::string& error) {
        std::error_code ec;
        fs::create_directories(options.temporaryDirectory, ec);
        for (int attempt = 0; attempt < 10; ++attempt) {
            std::string pattern =
                (options.temporaryDirectory / (std::string(kTemporaryFilePrefix) + "XXXXXX")).string();
            const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (fd < 0) break;
            // Locked before use. A clean-up of stale files (another loader's,
            // or the program's at start-up) may have taken it between its
            // making and the lock: then it is gone (or going), and another
            // name is tried.
            struct stat st {};
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
                ::close(fd);
                continue;
            }
            const int writeFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            t.file = writeFd >= 0 ? ::fdopen(writeFd, "wb") : nullptr;
            if (!t.file) {
                if (writeFd >= 0) ::close(writeFd);
                ::unlink(pattern.c_str());
                ::close(fd);
                error = "cannot open the temporary file";
                return false;
            }
            std::setvbuf(t.file, nullptr, _IOFBF, 1 << 20);
            t.path = std::move(pattern);
            t.lockFd = fd;
            return true;
        }
        error = "cannot create a temporary file in " + options.temporaryDirectory.string();
        return false;
    }

    static void dropTemporaryFile(const std::string& path, int lockFd) {
        if (lockFd < 0) return;
        if (sameFile(lockFd, path)) ::unlink(path.c_str());
        ::close(lockFd);
    }

    // --- transfers ------------------------------------------------------------

    static size_t writeBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        if (!t->impl->roomLeftFor(*t)) return 0;  // stops the transfer
        if (t->request.maxBytes && bytes > *t->request.maxBytes - std::min(t->written, *t->request.maxBytes)) {
            t->failure = "the body is larger than " + std::to_string(*t->request.maxBytes) + " bytes";
            return 0;
        }
        const size_t n = std::fwrite(data, 1, bytes, t->file);
        t->written += n;
        return n;
    }

    // Non-zero stops the transfer: its caller no longer wants it.
    static int checkCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return isCancelled(static_cast<Transfer*>(user)->request) ? 1 : 0;
    }

    static size_t readHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new response (after a redirect): forget the headers of the last one.
            t->contentDisposition.clear();
            t->contentType.clear();
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
            const std::string name = lower(trim(line.substr(0, colon)));
            if (name == "content-disposition") t->contentDisposition = trim(line.substr(colon + 1));
            else if (name == "content-type") t->contentType = trim(line.substr(colon + 1));
        }
        return size * count;
    }

    // Whether the disk keeps its margin with what this transfer has written
    // and what its server still announces. Looked at every so often.
    bool roomLeftFor(Transfer& t) {
        if (t.written < t.nextSpaceCheck) return true;
        t.nextSpaceCheck = t.written + kFreeSpaceCheckInterval;
        const auto free = options.freeSpace ? options.freeSpace(options.temporaryDirectory)
                                            : statvfsFreeSpace(options.temporaryDirectory);
        if (!free) return true;
        curl_off_t length = -1, received = 0;
        lib->easyGetinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        lib->easyGetinfo(t.curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
        const std::uint64_t announced = length > received ? static_cast<std::uint64_t>(length - received) : 0;
        const std::uint64_t needed = options.minimumFreeBytes + announced;
        if (needed >= options.minimumFreeBytes && *free >= needed) return true;
        t.failure = "not enough free space for the download (" + megabytes(*free) + " free, " +
                    megabytes(options.minimumFreeBytes) + " kept free)";
        return false;
    }

    void deliver(const DownloadRequest& request, Completion completion, DownloadResponse response, int lockFd) {
        {
            std::lock_guard lock(mutex);
            finished.push_back({std::move(completion), std::move(response), lockFd, request.cancelled});
            ++answering;
        }
        wake.notify_all();
    }

    // Starts `w` on the multi handle; a request that cannot start is answered at once.
    std::unique_ptr<Transfer> start(Waiting w) {
        auto t = std::make_unique<Transfer>();
        t->impl = this;
        t->request = std::move(w.request);
        t->completion = std::move(w.completion);
        std::string error;
        if (!openTemporaryFile(*t, error)) {
            DownloadResponse response;
            response.url = t->request.url;
            response.error = error;
            deliver(t->request, std::move(t->completion), std::move(response), -1);
            return nullptr;
        }
        CURL* curl = t->curl = lib->easyInit();
        for (const auto& [name, value] : t->request.headers)
            t->headers = lib->slistAppend(t->headers, (name + ": " + value).c_str());
        lib->easySetopt(curl, CURLOPT_URL, t->request.url.c_str());
        lib->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        lib->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        lib->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        lib->easySetopt(curl, CURLOPT_MAXREDIRS, 20L);
        lib->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
        lib->easySetopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
        lib->easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, options.lowSpeedBytesPerSecond));
        lib->easySetopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, options.lowSpeedSeconds));
        lib->easySetopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(options.maxTransferSeconds * 1000)));
        lib->easySetopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        lib->easySetopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024L);
        lib->easySetopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
        lib->easySetopt(curl, CURLOPT_ERRORBUFFER, t->errorText);
        lib->easySetopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
        lib->easySetopt(curl, CURLOPT_WRITEDATA, t.get());
        lib->easySetopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
        lib->easySetopt(curl, CURLOPT_HEADERDATA, t.get());
        if (t->headers) lib->easySetopt(curl, CURLOPT_HTTPHEADER, t->headers);
        if (t->request.cancelled) {
            lib->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
            lib->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancelled);
            lib->easySetopt(curl, CURLOPT_XFERINFODATA, t.get());
        }
        // The cookie engine sends each cookie only where it matches, redirects included.
        lib->easySetopt(curl, CURLOPT_COOKIEFILE, "");
        for (const auto& cookie : t->request.cookies)
            lib->easySetopt(curl, CURLOPT_COOKIELIST, curlCookieLine(cookie).c_str());
        lib->multiAddHandle(multi, curl);
        return t;
    }

    // Whether libcurl's time-out of `t` is the low-speed limit (not the limit
    // on the whole transfer, nor the one on connecting).
    static bool tooSlow(const Transfer& t) { return std::string_view(t.errorText).starts_with("Operation too slow"); }

    static std::string hostOf(const std::string& url) {
        const auto parsed = Url::parse(url);
        return parsed && parsed->host() && !parsed->host()->empty() ? *parsed->host() : "an address without a host";
    }

    // Answers a transfer that libcurl has ended with `code`.
    void finish(Transfer& t, CURLcode code) {
        const bool flushed = std::fclose(t.file) == 0;
        t.file = nullptr;
        if (isCancelled(t.request)) {
            dropTemporaryFile(t.path, t.lockFd);
            return;
        }
        DownloadResponse response;
        response.url = t.request.url;
        long status = 0;
        lib->easyGetinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        lib->easyGetinfo(t.curl, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective) response.url = effective;
        response.statusCode = static_cast<int>(status);
        if (code == CURLE_OPERATION_TIMEDOUT && !t.failure && tooSlow(t)) {
            t.failure = "too slow: less than " + std::to_string(options.lowSpeedBytesPerSecond) + " bytes/s for " +
                        std::to_string(options.lowSpeedSeconds) + " s";
            if (options.console) options.console->log("Download stopped, " + *t.failure + ": " + hostOf(t.request.url));
        }
        if (code != CURLE_OK || !flushed || t.failure) {
            if (t.failure) response.error = *t.failure;
            else if (code != CURLE_OK)
                response.error = t.errorText[0] ? std::string(t.errorText) : lib->easyStrerror(code);
            else response.error = "writing the temporary file failed";
            dropTemporaryFile(t.path, t.lockFd);
            deliver(t.request, std::move(t.completion), std::move(response), -1);
            return;
        }
        response.temporaryFile = fs::path(t.path);
        if (!t.contentType.empty()) response.mimeType = lower(trim(t.contentType.substr(0, t.contentType.find(';'))));
        std::string name = fileNameFromContentDisposition(t.contentDisposition);
        if (name.empty()) name = lastPathComponent(response.url);
        response.suggestedFilename = name.empty() ? "Unknown" : name;
        deliver(t.request, std::move(t.completion), std::move(response), t.lockFd);
    }

    // The waiting download to start next, under `mutex`: the oldest of the
    // queue that holds the fewest transfers, so that queues take turns; a
    // queue that holds all slots but one waits, so that a download of another
    // queue always finds a slot (a page's hundred drip-fed downloads hold up
    // its own, not one the user starts elsewhere). None: nothing may start.
    std::deque<Waiting>::iterator nextToStart(std::map<std::string, std::size_t>& held, std::size_t cap) {
        const std::size_t perQueue = cap > 1 ? cap - 1 : cap;
        auto best = waiting.end();
        std::size_t fewest = perQueue;
        for (auto it = waiting.begin(); it != waiting.end() && fewest > 0; ++it) {
            const std::size_t h = held[it->request.queue];
            if (h < fewest) {
                best = it;
                fewest = h;
            }
        }
        return best;
    }

    void runTransfers() {
        pthread_setname_np(pthread_self(), "twk-downloads");
        std::error_code ec;
        fs::create_directories(options.temporaryDirectory, ec);
        removeStaleTemporaryFiles(options.temporaryDirectory);
        const std::size_t cap = std::max<std::size_t>(1, options.maxConcurrentTransfers);
        std::vector<std::unique_ptr<Transfer>> active;
        for (;;) {
            std::vector<Waiting> starting;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                std::erase_if(waiting, [](const Waiting& w) { return isCancelled(w.request); });
                std::map<std::string, std::size_t> held;  // transfers in flight per queue
                for (const auto& t : active) ++held[t->request.queue];
                while (active.size() + starting.size() + answering < cap) {
                    const auto next = nextToStart(held, cap);
                    if (next == waiting.end()) break;
                    ++held[next->request.queue];
                    starting.push_back(std::move(*next));
                    waiting.erase(next);
                }
            }
            for (auto& w : starting)
                if (auto t = start(std::move(w))) active.push_back(std::move(t));
            int running = 0;
            lib->multiPerform(multi, &running);
            int left = 0;
            bool ended = false;
            while (CURLMsg* message = lib->multiInfoRead(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                CURL* easy = message->easy_handle;
                const CURLcode code = message->data.result;
                lib->multiRemoveHandle(multi, easy);
                auto it = std::find_if(active.begin(), active.end(), [&](const auto& t) { return t->curl == easy; });
                if (it == active.end()) continue;
                finish(**it, code);
                active.erase(it);
                ended = true;
            }
            // A slot came free: the next queued download starts without a wait.
            if (ended) continue;
            lib->multiPoll(multi, nullptr, 0, 1000, nullptr);
        }
        // Going away: transfers in flight are cancelled without an answer.
        for (auto& t : active) {
            lib->multiRemoveHandle(multi, t->curl);
            std::fclose(t->file);
            t->file = nullptr;
            dropTemporaryFile(t->path, t->lockFd);
        }
    }

    void runCallbacks() {
        for (;;) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return callbackStop || !finished.empty(); });
            if (callbackStop) return;
            Finished next = std::move(finished.front());
            finished.pop_front();
            lock.unlock();
            if (next.completion && !(next.cancelled && next.cancelled->load())) next.completion(next.response);
            // The file goes unless the completion moved it.
            if (next.response.temporaryFile) dropTemporaryFile(next.response.temporaryFile->string(), next.lockFd);
            {
                std::lock_guard relock(mutex);
                --answering;
            }
            // A slot came free: the next queued download may start.
            if (lib) lib->multiWakeup(multi);
        }
    }
};

void removeStaleTemporaryFiles(const fs::path& folder) {
    // Only a folder of the loader's own: a link there leads to a folder of
    // someone else's, whose files of that name are none of its business. The
    // folder is held open, so it cannot be swapped for a link meanwhile.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    const int listed = ::dup(dir);
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!entries && listed >= 0) ::close(listed);
    const std::string prefix = kTemporaryFilePrefix;
    while (entries) {
        const dirent* entry = ::readdir(entries);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || name.size() != prefix.size() + kTemporaryNameSuffix) continue;
        const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dir, entry->d_name, 0);
        ::close(fd);
    }
    if (entries) ::closedir(entries);
    ::close(dir);
}

CurlUrlLoader::CurlUrlLoader(Options options) : impl_(std::make_shared<Impl>()) {
    impl_->options = std::move(options);
    if (!impl_->options.console) impl_->options.console = platform::services().console;
    const CurlLibrary* lib = impl_->lib = curlLibrary(&impl_->libraryError);
    if (lib) {
        impl_->multi = lib->multiInit();
        // Idle connections kept for reuse, at most one per transfer slot.
        lib->multiSetopt(impl_->multi, CURLMOPT_MAXCONNECTS,
                         static_cast<long>(std::max<std::size_t>(1, impl_->options.maxConcurrentTransfers)));
        impl_->worker = std::thread([impl = impl_.get()] { impl->runTransfers(); });
    } else if (impl_->options.console) {
        impl_->options.console->log("Downloads are not available: " + impl_->libraryError);
    }
    impl_->callbackThread = std::thread([impl = impl_.get()] { impl->runCallbacks(); });
}

CurlUrlLoader::~CurlUrlLoader() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        impl_->waiting.clear();
    }
    const CurlLibrary* lib = impl_->lib;
    if (lib) {
        lib->multiWakeup(impl_->multi);
        impl_->worker.join();
    }
    {
        std::lock_guard lock(impl_->mutex);
        impl_->callbackStop = true;
    }
    impl_->wake.notify_all();
    impl_->callbackThread.join();
    for (auto& f : impl_->finished)
        if (f.response.temporaryFile) Impl::dropTemporaryFile(f.response.temporaryFile->string(), f.lockFd);
    if (lib) lib->multiCleanup(impl_->multi);
}

void CurlUrlLoader::download(DownloadRequest request, std::function<void(DownloadResponse)> completion) {
    if (!impl_->lib) {
        DownloadResponse response;
        response.url = request.url;
        response.error = impl_->libraryError;
        impl_->deliver(request, std::move(completion), std::move(response), -1);
        return;
    }
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping) return;
        impl_->waiting.push_back({std::move(request), std::move(completion)});
    }
    impl_->lib->multiWakeup(impl_->multi);
}

}  // namespace twk::platform::net
