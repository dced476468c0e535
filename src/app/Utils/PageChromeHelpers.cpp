/*
 * Small lookups for the page chrome: lengths fit for layout, picture names, the key window's inset
 * and link opening.
 */
#include "Utils/PageChromeHelpers.h"

#include <cmath>

#include "AppServices.h"
#include "WebView/MainWebView.h"
#include "core/TarnwickCore.h"
#include "platform/ImageResources.h"
#include "platform/Services.h"
#include "platform/WindowEnvironment.h"

namespace twk::app {

// The finite test is needed because positive infinity would pass the comparison with 0.
double finiteLength(double points) { return std::isfinite(points) && points > 0 ? points : 0; }

std::optional<std::string> getFileName(const std::optional<std::string>& from) {
    if (!from || from->empty()) return std::nullopt;
    const auto slash = from->rfind('/');
    if (slash == std::string::npos) return *from;
    // "icons/home.png" gives "home.png"; for "icons/" the start equals the length, which substr
    // accepts and answers with an empty text.
    return from->substr(slash + 1);
}

bool hasImageResource(const std::string& name) {
    return platform::findNamedImage(appServices().imageResources, name).has_value();
}

double keyWindowBottomInset() {
    // The search ends at the first key window, even if its inset is 0.
    for (const auto& window : platform::services().windows->windows())
        if (window.isKey) return finiteLength(window.safeAreaInsets.bottom);
    return 0;
}

void openChromeLink(const std::optional<std::string>& link) {
    if (auto webView = core::TarnwickCore::webView) loadUrl(*webView, link);
}

}  // namespace twk::app
