#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/WebViewConfiguration.h"

namespace twk::platform {

class WebViewPort;

// The process-wide cache of loaded resources.
struct UrlCacheSettings {
    std::size_t memoryCapacity = 0;
    std::size_t diskCapacity = 0;
    std::optional<std::string> diskPath{};
    friend bool operator==(const UrlCacheSettings&, const UrlCacheSettings&) = default;
};

// Makes web views; installed in Services.
class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    virtual std::shared_ptr<WebViewPort> makeWebView(const WebViewConfiguration& configuration) = 0;
    // Replaces the process-wide URL cache for the rest of the run.
    virtual void replaceSharedUrlCache(const UrlCacheSettings& settings) = 0;
};

}  // namespace twk::platform
