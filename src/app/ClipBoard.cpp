#include "ClipBoard.h"

#include "core/TarnwickCore.h"
#include "platform/Services.h"

namespace twk::app {

void getClipBoardData() {
    const auto text = platform::services().pasteboard->string();
    if (!text) return;
    // The reply is JSON, which carries any text as it is: escaping it for a
    // script string as well would hand the page backslashes it never copied.
    core::TarnwickCore::sendDataToWebView({{"type", "CLIPBOARD_CONTENT"}, {"value", *text}});
}

void setClipBoardData(const std::string& text) { platform::services().pasteboard->setString(text); }

}  // namespace twk::app
