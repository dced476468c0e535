#include "Utils/UrlComparison.h"

namespace twk::app {

std::optional<platform::Url> normalizeUrl(std::string_view text) {
    auto url = platform::Url::parse(text);
    if (!url) return std::nullopt;
    const auto& scheme = url->scheme();
    if (scheme != "http" && scheme != "https") return std::nullopt;

    // Each change below keeps the URL valid: a shorter host or path of the same
    // characters, and a path that still begins with "/" or is empty.
    bool ok = true;
    if (auto host = url->host()) {
        if (host->starts_with("www.")) host->erase(0, 4);
        if (host->starts_with("m.")) host->erase(0, 2);
        if (host != url->host()) ok = url->setHost(std::move(host)) && ok;
    }
    if (std::string path = url->path(); path.ends_with('/')) {
        path.pop_back();
        ok = url->setPath(std::move(path)) && ok;
    }
    if (!ok) return std::nullopt;
    return url;
}

bool areUrlsEqual(const std::optional<std::string>& first, const std::optional<std::string>& second) {
    if (!first || !second) return false;
    const auto a = normalizeUrl(*first);
    const auto b = normalizeUrl(*second);
    return a && b && *a == *b;
}

}  // namespace twk::app
