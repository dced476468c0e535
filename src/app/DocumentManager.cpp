#include "DocumentManager.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "Utils/DownloadFileManager.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/Url.h"

namespace twk::app {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

void withApplicableCookies(const std::string& url, std::function<void(std::vector<platform::HttpCookie>)> completion) {
    platform::services().cookies->getAllCookies(
        [url, completion = std::move(completion)](std::vector<platform::HttpCookie> all) {
            completion(cookiesFor(all, url, platform::services().clock->now()));
        });
}

bool cookieApplies(const platform::HttpCookie& cookie, const std::string& url, double now) {
    const auto parsed = platform::Url::parse(url);
    if (!parsed || !parsed->scheme() || !parsed->host() || parsed->host()->empty()) return false;
    const std::string scheme = lower(*parsed->scheme());
    if (scheme != "http" && scheme != "https") return false;
    if (cookie.secure && scheme != "https") return false;
    if (cookie.expiresAt && *cookie.expiresAt <= now) return false;

    const std::string host = lower(*parsed->host());
    std::string domain = lower(cookie.domain);
    if (domain.empty()) return false;
    if (domain.front() == '.') {
        domain.erase(0, 1);
        if (domain.empty()) return false;
        const bool subdomain =
            host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
        if (host != domain && !subdomain) return false;
    } else if (host != domain) {
        return false;
    }

    const std::string requestPath = parsed->path().empty() ? "/" : parsed->path();
    const std::string cookiePath = cookie.path.empty() ? "/" : cookie.path;
    if (requestPath == cookiePath) return true;
    if (!requestPath.starts_with(cookiePath)) return false;
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

std::vector<platform::HttpCookie> cookiesFor(const std::vector<platform::HttpCookie>& all, const std::string& url,
                                             double now) {
    std::vector<platform::HttpCookie> out;
    for (const auto& cookie : all)
        if (cookieApplies(cookie, url, now)) out.push_back(cookie);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.path.size() > b.path.size(); });
    return out;
}

std::optional<std::string> cookieHeader(const std::vector<platform::HttpCookie>& cookies) {
    if (cookies.empty()) return std::nullopt;
    std::string header;
    for (const auto& cookie : cookies) {
        if (!header.empty()) header += "; ";
        header += cookie.name + "=" + cookie.value;
    }
    return header;
}

void DocumentManager::getCookies(const std::string& url,
                                 std::function<void(std::optional<std::string>)> completion) const {
    withApplicableCookies(url, [completion = std::move(completion)](std::vector<platform::HttpCookie> cookies) {
        completion(cookieHeader(cookies));
    });
}

void DocumentManager::downloadFile(const std::string& fileUrl, const std::optional<std::string>& text) const {
    if (!core::TarnwickCore::viewController) return;
    if (!platform::Url::parse(fileUrl)) return;
    const std::string shareText = text.value_or("");
    withApplicableCookies(fileUrl, [fileUrl, shareText](std::vector<platform::HttpCookie> cookies) {
        auto loader = platform::services().urlLoader;
        platform::DownloadRequest request{.url = fileUrl, .headers = {}, .cookies = std::move(cookies)};
        loader->download(std::move(request), [shareText](const platform::DownloadResponse& response) {
            // On the loader's callback queue.
            if (response.error || !response.temporaryFile || response.statusCode != 200) return;
            const auto documents = platform::services().folders->documentsDirectory();
            if (!documents) return;
            std::string error;
            const auto written =
                moveToFreeName(*response.temporaryFile, *documents, safeFileName(response.suggestedFilename), error);
            if (!written) return;
            platform::mainQueue().async([file = *written, shareText] {
                auto& presenter = platform::services().presenter;
                platform::ShareSheet sheet;
                sheet.items = {{platform::ShareItem::Kind::file, file.string()},
                               {platform::ShareItem::Kind::text, shareText}};
                if (const auto host = presenter->host(platform::PresentationHost::mainWebView))
                    sheet.anchor =
                        platform::PopoverAnchor{{host->viewSize.width / 2, host->viewSize.height / 2}, {0, 0}, false};
                presenter->presentShareSheet(platform::PresentationHost::mainWebView, std::move(sheet), true);
            });
        });
    });
}

}  // namespace twk::app
