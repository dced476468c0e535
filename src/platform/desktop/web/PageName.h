#pragma once

#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace twk::platform::desktop {

// What a screen reader calls a web view: the title of the page it shows,
// cleaned as the app's own name is for other programs (platform::plainName:
// no control characters, NULs among them, nor direction overrides or
// isolates, which would hide or reorder what is read) and cut to its first
// 512 bytes and "..." when longer; else the host of the page's address, else
// "Web page". A view nobody names is read by its type's name, which says
// nothing to a person.
std::string pageAccessibleName(std::string_view title, const char* uri);

// Names `view` so, and names it again as its page's title or address changes.
void nameByItsPage(WebKitWebView* view);

// While `held`, nothing of `view`'s page is read: the view is out of the
// accessibility tree and named "Web page", whatever its page does. Once no
// longer held, it is back, named by its page.
void holdPageFromReaders(WebKitWebView* view, bool held);

}  // namespace twk::platform::desktop
