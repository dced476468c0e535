#pragma once

#include <curl/curl.h>

#include <string>

namespace twk::platform::net {

// libcurl's entry points, taken from the library loaded at run time. The
// program does not link libcurl: loading it (with the TLS libraries it pulls
// in and their constructors) costs some 3 MiB of resident memory, which a
// start that downloads nothing outside the web view never needs. The headers
// still give the types and constants, which the library's ABI (soname 4)
// keeps stable.
struct CurlLibrary {
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    void (*easyCleanup)(CURL*);
    const char* (*easyStrerror)(CURLcode);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
    CURLM* (*multiInit)();
    CURLMcode (*multiSetopt)(CURLM*, CURLMoption, ...);
    CURLMcode (*multiAddHandle)(CURLM*, CURL*);
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*);
    CURLMcode (*multiPerform)(CURLM*, int*);
    CURLMsg* (*multiInfoRead)(CURLM*, int*);
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
    CURLMcode (*multiWakeup)(CURLM*);
    CURLMcode (*multiCleanup)(CURLM*);
};

// The file name the library is loaded by.
inline constexpr const char* kCurlLibraryName = "libcurl.so.4";

// The library, loaded and globally set up by the first call (from any
// thread); later calls give the same. Null when it cannot be loaded or lacks
// an entry point, with `error` (when given) saying why; the next call tries no
// further.
const CurlLibrary* curlLibrary(std::string* error = nullptr);

}  // namespace twk::platform::net
