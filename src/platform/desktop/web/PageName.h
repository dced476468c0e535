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

// While `held`, `view` is named "Web page", whatever its page does; once no
// longer held, it is named by its page again. Whether a reader meets the view
// at all is its host's to say (the GTK host's holdFromReaders).
void holdPageFromReaders(WebKitWebView* view, bool held);

}  // namespace twk::platform::desktop
