#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace twk::platform::desktop {

// What a screen reader calls a web view: the title of the page it shows (its
// first 512 bytes and "..." when longer), else the host of the page's
// address, else "Web page". A view nobody names is
// read by its type's name, which says nothing to a person.
std::string pageAccessibleName(const char* title, const char* uri);

// Names `view` so, and names it again as its page's title or address changes.
void nameByItsPage(WebKitWebView* view);

}  // namespace twk::platform::desktop
