/*
 * Opens libcurl with `dlopen`, fills a table of function pointers by name and runs the global
 * set-up, all once per process. `load` gathers the table, a success flag and an error text in one
 * `Loaded`, which `curlLibrary` keeps in a static and exposes only when every step succeeded.
 */
#include "platform/net/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace twk::platform::net {

namespace {

struct Loaded {
    CurlLibrary library{};
    bool ok = false;
    std::string error;
};

template <typename F>
bool take(void* handle, const char* name, F& into, std::string& error) {
    void* symbol = ::dlsym(handle, name);
    if (!symbol) {
        // Keeps the first failure only, so later misses do not overwrite it.
        if (error.empty()) error = std::string(kCurlLibraryName) + " has no " + name;
        return false;
    }
    into = reinterpret_cast<F>(symbol);
    return true;
}

Loaded load() {
    Loaded loaded;
    // Kept loaded for the rest of the run: its global state and threads
    // outlive any one loader.
    void* handle = ::dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        loaded.error = std::string("cannot load ") + kCurlLibraryName + (why ? std::string(": ") + why : "");
        return loaded;
    }
    CurlLibrary& l = loaded.library;
    std::string& e = loaded.error;
    CURLcode (*globalInit)(long) = nullptr;
    // Single `&` makes every lookup run even after a miss, where `&&` would stop. Operand order is
    // unspecified, so with several names missing, the one reported may vary.
    const bool all =
        take(handle, "curl_global_init", globalInit, e) & take(handle, "curl_easy_init", l.easyInit, e) &
        take(handle, "curl_easy_setopt", l.easySetopt, e) & take(handle, "curl_easy_getinfo", l.easyGetinfo, e) &
        take(handle, "curl_easy_cleanup", l.easyCleanup, e) & take(handle, "curl_easy_strerror", l.easyStrerror, e) &
        take(handle, "curl_slist_append", l.slistAppend, e) & take(handle, "curl_slist_free_all", l.slistFreeAll, e) &
        take(handle, "curl_multi_init", l.multiInit, e) & take(handle, "curl_multi_setopt", l.multiSetopt, e) &
        take(handle, "curl_multi_add_handle", l.multiAddHandle, e) &
        take(handle, "curl_multi_remove_handle", l.multiRemoveHandle, e) &
        take(handle, "curl_multi_perform", l.multiPerform, e) &
        take(handle, "curl_multi_info_read", l.multiInfoRead, e) & take(handle, "curl_multi_poll", l.multiPoll, e) &
        take(handle, "curl_multi_wakeup", l.multiWakeup, e) & take(handle, "curl_multi_cleanup", l.multiCleanup, e);
    if (!all) return loaded;
    // Must succeed before the table is handed out, since callers create their handles without any
    // set-up of their own. `easyStrerror` is already resolved here.
    if (const CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        loaded.error = std::string(kCurlLibraryName) + " could not be set up: " + l.easyStrerror(code);
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

}  // namespace

const CurlLibrary* curlLibrary(std::string* error) {
    // The language runs this initialiser once, with concurrent first callers waiting for it. A
    // failed load is kept as well, and the returned pointer refers into this object, so callers
    // must not free it.
    static const Loaded loaded = load();
    if (!loaded.ok && error) *error = loaded.error;
    return loaded.ok ? &loaded.library : nullptr;
}

}  // namespace twk::platform::net
