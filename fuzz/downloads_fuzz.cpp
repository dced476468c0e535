// The download paths' readers of outside text, over arbitrary input: blob-link
// splitting, MIME types, lenient base64, safe file names, URL file names and
// cookie matching. Names must stay one plain file name; nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "BlobUrlFileDownloadUtil.h"
#include "DocumentManager.h"
#include "Utils/DownloadFileManager.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/values/Characters.h"

using namespace twk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::headless::HeadlessPlatform headless;
    const std::string text(reinterpret_cast<const char*>(data), size);

    auto& util = app::BlobUrlFileDownloadUtil::shared();
    const auto parts = util.extractFilenameAndMIMEType(text);
    if (!parts.count("url")) std::abort();
    (void)app::BlobUrlFileDownloadUtil::getMimeType(text);
    (void)util.getBase64StringFromBlobUrl(text);
    (void)app::decodeBase64Lenient(text);
    (void)platform::isolatedForDisplay(text);

    for (const std::string& raw : {text, app::lastPathComponentOfUrl(text)}) {
        const std::string name = app::safeFileName(raw);
        if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos)
            std::abort();
    }

    const auto newline = text.find('\n');
    const std::string domain = text.substr(0, newline == std::string::npos ? 0 : newline);
    const std::string url = newline == std::string::npos ? text : text.substr(newline + 1);
    platform::HttpCookie cookie{"n", "v", domain, "/" + domain, size % 2 == 0, false, {}};
    (void)platform::headless::cookieApplies(cookie, url, 0);
    return 0;
}
