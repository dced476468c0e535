#include "ClipBoard.h"

#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::app {

void getClipBoardData() {
    const auto text = platform::services().pasteboard->string();
    if (!text) return;
    core::TarnwickCore::sendDataToWebView({{"type", "CLIPBOARD_CONTENT"}, {"value", core::escaped(*text)}});
}

void setClipBoardData(const std::string& text) { platform::services().pasteboard->setString(text); }

}  // namespace twk::app
