/*
 * Answers a page's share request by logging shortened values, then either handing the link to the
 * download service or filling a share sheet. shareHandler() reads the payload for the log line and
 * the file branch, and shareItems() reads it again to build the sheet's list. Without a view
 * controller the request ends after the log line.
 */
#include "Utils/ShareHandler.h"

#include <optional>
#include <string>

#include "Utils/DownloadServices.h"
#include "WebView/PagePayload.h"
#include "core/TarnwickCore.h"
#include "platform/Services.h"
#include "platform/values/Characters.h"
#include "platform/values/Url.h"

namespace twk::app {

std::vector<platform::ShareItem> shareItems(const nlohmann::json& data) {
    using Kind = platform::ShareItem::Kind;
    const auto url = payloadText(data, "url");
    const auto text = payloadText(data, "text");
    std::vector<platform::ShareItem> items;
    if (url) {
        // A link that does not parse is left out, and the text can still be shared alone.
        if (auto parsed = platform::Url::parse(*url)) {
            items.push_back({Kind::url, parsed->absoluteString()});
            if (text && !text->empty()) items.push_back({Kind::text, *text});
            // Without this return the text would be added a second time below.
            return items;
        }
    }
    if (text && !text->empty()) items.push_back({Kind::text, *text});
    return items;
}

void shareHandler(const nlohmann::json& data, const std::string& askingPage) {
    // A missing type becomes "", which is not "file", so the share takes the sheet path.
    const std::string type = payloadText(data, "type").value_or("");
    const auto url = payloadText(data, "url");
    const auto text = payloadText(data, "text");
    const auto& s = platform::services();
    // A page can share a text of many megabytes: the line shows the start of each value.
    const auto logged = [](const std::optional<std::string>& value) {
        return value ? platform::shortenedText(*value, kLoggedShareValueBytes) : std::string("nil");
    };
    platform::log("the type = " + platform::shortenedText(type, kLoggedShareValueBytes) + ", url = " + logged(url) +
                  ", text = " + logged(text));

    if (!core::TarnwickCore::viewController) return;

    // A "file" share without a URL falls through to the sheet, where its text may still be
    // offered.
    if (type == "file" && url) {
        toastService().show("Please wait downloading file to share..");
        downloadServices().downloadFile(*url, text, askingPage);
        return;
    }

    auto items = shareItems(data);
    if (items.empty()) return;
    const auto host = s.presenter->host(platform::PresentationHost::mainWebView);
    platform::ShareSheet sheet;
    sheet.items = std::move(items);
    // Without a host the sheet is still presented, only with no anchor set; a view of 800 by 600
    // anchors it at (400, 300).
    if (host) {
        // Shown as a popover, the sheet stands centred on the host's view, without an arrow.
        sheet.anchor = platform::PopoverAnchor{{host->viewSize.width / 2, host->viewSize.height / 2}, {0, 0}, false};
    }
    s.presenter->presentShareSheet(platform::PresentationHost::mainWebView, std::move(sheet), true);
}

}  // namespace twk::app
