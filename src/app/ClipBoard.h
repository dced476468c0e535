#pragma once

#include <string>

namespace twk::app {

// Replies {"type": "CLIPBOARD_CONTENT", "value": <the text as it is>} when the
// pasteboard holds text, the empty text included; replies nothing otherwise.
void getClipBoardData();

// Puts `text` on the pasteboard, replacing what was there.
void setClipBoardData(const std::string& text);

}  // namespace twk::app
