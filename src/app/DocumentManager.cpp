/*
 * Fetches a remote file with the cookies the web view would send and hands the stored copy to the
 * share sheet. A download runs as a chain of callbacks: cookie lookup, loader, move into the
 * documents folder, then a hop to the main queue for presentation. Each stage starts only when the
 * one before succeeded, and a failure ends the chain silently. The lambdas capture values and not
 * the manager, so a running download does not depend on the object's lifetime.
 */
#include "DocumentManager.h"

#include <memory>

#include "Utils/DownloadFileManager.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/Url.h"

namespace twk::app {

namespace fs = std::filesystem;

void withApplicableCookies(const std::string& url, const std::optional<std::string>& askingPage,
                           std::function<void(std::vector<platform::HttpCookie>)> completion) {
    platform::services().cookies->getCookies(url, askingPage, std::move(completion));
}

std::optional<std::string> cookieHeader(const std::vector<platform::HttpCookie>& cookies) {
    if (cookies.empty()) return std::nullopt;
    std::string header;
    for (const auto& cookie : cookies) {
        // The separator goes in before every pair but the first, so a=1 and b=2 become "a=1; b=2".
        if (!header.empty()) header += "; ";
        header += cookie.name + "=" + cookie.value;
    }
    return header;
}

void DocumentManager::getCookies(const std::string& url, const std::string& askingPage,
                                 std::function<void(std::optional<std::string>)> completion) const {
    withApplicableCookies(url, askingPage,
                          [completion = std::move(completion)](std::vector<platform::HttpCookie> cookies) {
                              completion(cookieHeader(cookies));
                          });
}

void DocumentManager::downloadFile(const std::string& fileUrl, const std::optional<std::string>& text,
                                   const std::string& askingPage) const {
    if (!core::TarnwickCore::viewController) return;
    if (!platform::Url::parse(fileUrl)) return;
    // Text and queue name are settled before the first asynchronous step, because the references
    // passed in may be gone when the callbacks run.
    const std::string shareText = text.value_or("");
    const std::string queue = downloadQueueOf(askingPage);
    withApplicableCookies(fileUrl, askingPage, [fileUrl, shareText, queue](std::vector<platform::HttpCookie> cookies) {
        auto loader = platform::services().urlLoader;
        platform::DownloadRequest request{.url = fileUrl, .headers = {}, .cookies = std::move(cookies), .queue = queue};
        loader->download(std::move(request), [shareText](const platform::DownloadResponse& response) {
            // On the loader's callback queue.
            if (response.error || !response.temporaryFile || response.statusCode != 200) return;
            const auto documents = platform::services().folders->documentsDirectory();
            if (!documents) return;
            std::string error;
            // The temporary file is moved here, inside the loader's callback, so the main queue
            // receives only a finished path.
            const auto written =
                moveToFreeName(*response.temporaryFile, *documents, safeFileName(response.suggestedFilename), error);
            if (!written) return;
            platform::mainQueue().async([file = *written, shareText] {
                auto& presenter = platform::services().presenter;
                platform::ShareSheet sheet;
                sheet.items = {{platform::ShareItem::Kind::file, file.string()},
                               {platform::ShareItem::Kind::text, shareText}};
                // A zero-sized anchor at the view's centre, (200, 400) for a 400 x 800 view;
                // without a host the sheet goes out unanchored.
                if (const auto host = presenter->host(platform::PresentationHost::mainWebView))
                    sheet.anchor =
                        platform::PopoverAnchor{{host->viewSize.width / 2, host->viewSize.height / 2}, {0, 0}, false};
                presenter->presentShareSheet(platform::PresentationHost::mainWebView, std::move(sheet), true);
            });
        });
    });
}

}  // namespace twk::app
