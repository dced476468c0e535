#include "platform/desktop/host/RemoteImageLoader.h"

#include <curl/curl.h>
#include <glib.h>

namespace twk::platform::desktop {

namespace {

struct Completion {
    RemoteImageLoader::Done done;
    std::string url;
    std::optional<std::string> bytes;
};

gboolean deliver(gpointer data) {
    auto* c = static_cast<Completion*>(data);
    if (c->done) c->done(c->url, std::move(c->bytes));
    return G_SOURCE_REMOVE;
}
void dropCompletion(gpointer data) { delete static_cast<Completion*>(data); }

struct Body {
    std::string bytes;
    std::size_t maxBytes;
};

// Returning less than was handed over makes libcurl stop the transfer: a body
// past the bound is never held whole in memory.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t n = size * count;
    if (n > body->maxBytes - body->bytes.size()) return 0;
    body->bytes.append(data, n);
    return n;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;  // non-zero aborts
}

std::optional<std::string> download(const std::string& url, std::size_t maxBytes, std::atomic<bool>& stopping) {
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    Body body{{}, maxBytes};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Remote images come over the web only, never from local files.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stopping);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || status >= 400) return std::nullopt;
    return std::move(body.bytes);
}

}  // namespace

RemoteImageLoader::RemoteImageLoader(std::size_t maxBytes)
    : maxBytes_(maxBytes), stopping_(std::make_shared<std::atomic<bool>>(false)) {}

RemoteImageLoader::~RemoteImageLoader() {
    stopping_->store(true);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
}

void RemoteImageLoader::fetch(const std::string& url, Done done) {
    // Set up on the first image, not at start: the TLS library's set-up costs
    // the start of every window megabytes, and most screens show no remote image.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::lock_guard lock(mutex_);
    workers_.emplace_back([url, done = std::move(done), maxBytes = maxBytes_, stopping = stopping_]() mutable {
        auto bytes = download(url, maxBytes, *stopping);
        auto* c = new Completion{std::move(done), url, std::move(bytes)};
        g_idle_add_full(G_PRIORITY_DEFAULT, deliver, c, dropCompletion);
    });
}

}  // namespace twk::platform::desktop
