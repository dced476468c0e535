#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Presenter.h"

namespace twk::app {

// What the share sheet offers for a share body: the link (when "url" parses)
// and then the text (when present and not empty); no items when neither.
std::vector<platform::ShareItem> shareItems(const nlohmann::json& data);

// How much of each value the share's console line shows ("..." follows a cut).
inline constexpr std::size_t kLoggedShareValueBytes = 1024;

// The page's "share": a file download that ends in the share sheet when "type"
// is "file" and a URL is given (fetched as a request of `askingPage`, the
// asking page's origin), else the share sheet over the main web view's host
// with shareItems(). Nothing without a host.
void shareHandler(const nlohmann::json& data, const std::string& askingPage);

}  // namespace twk::app
