#include "platform/net/CurlUrlLoader.h"

#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Url.h"

namespace twk::platform::net {

namespace fs = std::filesystem;

namespace {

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

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    FILE* file = nullptr;
    std::string contentDisposition;
    std::string contentType;
    std::shared_ptr<std::atomic<bool>> stopping;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    return std::fwrite(data, size, count, t->file) * size;
}

size_t readHeader(char* data, size_t size, size_t count, void* user) {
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

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

}  // namespace

std::string fileNameFromContentDisposition(const std::string& value) {
    if (auto extended = headerParameter(value, "filename*")) {
        // charset'language'percent-encoded
        const auto first = extended->find('\'');
        const auto second = first == std::string::npos ? std::string::npos : extended->find('\'', first + 1);
        if (second != std::string::npos && lower(extended->substr(0, first)) == "utf-8") {
            if (auto decoded = percentDecode(extended->substr(second + 1)); decoded && !decoded->empty()) return *decoded;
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
    Options options;
    std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::thread> running;
    std::vector<std::thread::id> finished;
    std::deque<std::pair<std::function<void(DownloadResponse)>, DownloadResponse>> completions;
    bool callbackStop = false;
    std::thread callbackThread;

    void reapFinished() {
        // Under `mutex`.
        for (auto id : finished) {
            auto it = std::find_if(running.begin(), running.end(), [&](const std::thread& t) { return t.get_id() == id; });
            if (it != running.end()) {
                it->join();
                running.erase(it);
            }
        }
        finished.clear();
    }

    void runCallbacks() {
        for (;;) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return callbackStop || !completions.empty(); });
            if (callbackStop) return;
            auto [completion, response] = std::move(completions.front());
            completions.pop_front();
            lock.unlock();
            if (completion) completion(response);
            if (response.temporaryFile) {
                std::error_code ec;
                fs::remove(*response.temporaryFile, ec);
            }
        }
    }

    DownloadResponse transfer(const DownloadRequest& request) {
        DownloadResponse response;
        response.url = request.url;
        std::error_code ec;
        fs::create_directories(options.temporaryDirectory, ec);
        std::string pattern = (options.temporaryDirectory / "download-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            response.error = "cannot create a temporary file in " + options.temporaryDirectory.string();
            return response;
        }
        Transfer t;
        t.stopping = stopping;
        t.file = ::fdopen(fd, "wb");
        if (!t.file) {
            ::close(fd);
            ::unlink(pattern.c_str());
            response.error = "cannot open the temporary file";
            return response;
        }
        std::setvbuf(t.file, nullptr, _IOFBF, 1 << 20);

        CURL* curl = curl_easy_init();
        char errorText[CURL_ERROR_SIZE] = {0};
        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // The cookie engine sends each cookie only where it matches, redirects included.
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
        for (const auto& cookie : request.cookies)
            curl_easy_setopt(curl, CURLOPT_COOKIELIST, curlCookieLine(cookie).c_str());

        const CURLcode code = curl_easy_perform(curl);
        const bool flushed = std::fclose(t.file) == 0;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective) response.url = effective;
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);

        response.statusCode = static_cast<int>(status);
        if (code != CURLE_OK || !flushed) {
            response.error = code != CURLE_OK ? (errorText[0] ? std::string(errorText) : curl_easy_strerror(code))
                                              : std::string("writing the temporary file failed");
            ::unlink(pattern.c_str());
            return response;
        }
        response.temporaryFile = fs::path(pattern);
        if (!t.contentType.empty()) response.mimeType = lower(trim(t.contentType.substr(0, t.contentType.find(';'))));
        std::string name = fileNameFromContentDisposition(t.contentDisposition);
        if (name.empty()) name = lastPathComponent(response.url);
        response.suggestedFilename = name.empty() ? "Unknown" : name;
        return response;
    }
};

CurlUrlLoader::CurlUrlLoader(Options options) : impl_(std::make_shared<Impl>()) {
    globalInit();
    impl_->options = std::move(options);
    impl_->callbackThread = std::thread([impl = impl_.get()] { impl->runCallbacks(); });
}

CurlUrlLoader::~CurlUrlLoader() {
    impl_->stopping->store(true);
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(impl_->mutex);
        threads = std::move(impl_->running);
    }
    for (auto& t : threads) t.join();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->callbackStop = true;
    }
    impl_->wake.notify_all();
    impl_->callbackThread.join();
    for (auto& [completion, response] : impl_->completions) {
        if (response.temporaryFile) {
            std::error_code ec;
            fs::remove(*response.temporaryFile, ec);
        }
    }
}

void CurlUrlLoader::download(DownloadRequest request, std::function<void(DownloadResponse)> completion) {
    std::lock_guard lock(impl_->mutex);
    impl_->reapFinished();
    Impl* impl = impl_.get();
    impl_->running.emplace_back([impl, request = std::move(request), completion = std::move(completion)]() mutable {
        DownloadResponse response = impl->transfer(request);
        std::lock_guard lock(impl->mutex);
        impl->completions.emplace_back(std::move(completion), std::move(response));
        impl->finished.push_back(std::this_thread::get_id());
        impl->wake.notify_all();
    });
}

}  // namespace twk::platform::net
