#include "ClipBoard.h"

#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::app {

void getClipBoardData() {
    auto pasteboard = platform::services().pasteboard;
    if (!pasteboard) return;
    const auto text = pasteboard->string();
    if (!text) return;
    core::TarnwickCore::sendDataToWebView({{"type", "CLIPBOARD_CONTENT"}, {"value", core::escaped(*text)}});
}

void setClipBoardData(const std::string& text) {
    if (auto pasteboard = platform::services().pasteboard) pasteboard->setString(text);
}

}  // namespace twk::app
