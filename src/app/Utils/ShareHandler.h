#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Presenter.h"

namespace twk::app {

// What the share sheet offers for a share body: the link (when "url" parses)
// and then the text (when present and not empty); no items when neither.
std::vector<platform::ShareItem> shareItems(const nlohmann::json& data);

// The page's "share": a file download that ends in the share sheet when "type"
// is "file" and a URL is given (fetched as a request of `askingPage`, the
// asking page's origin), else the share sheet over the main web view's host
// with shareItems(). Nothing without a host.
void shareHandler(const nlohmann::json& data, const std::string& askingPage);

}  // namespace twk::app
