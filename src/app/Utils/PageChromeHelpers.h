#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace twk::app {

// A length that is safe to lay out: a negative, NaN or infinite value is 0.
double finiteLength(double points);

// The name under which a menu picture is looked up: absent for an absent or
// empty text; the text itself when it holds no "/"; otherwise the piece after
// the last "/" (the empty text after a trailing "/", present, not absent).
std::optional<std::string> getFileName(const std::optional<std::string>& from);

// Whether the application has an image resource of this name, in the folder
// the wiring installed (AppServices::imageResources).
bool hasImageResource(const std::string& name);

// The bottom safe-area inset of the key window (the first window whose
// key-window flag is set), 0 when there is none.
double keyWindowBottomInset();

// Opens a link tapped in the page chrome in the main web view, the way every
// link is loaded (MainWebView.h loadUrl), so the navigation policy routes it:
// an app-scheme link reaches the scheme handler, an external one the system.
// Nothing happens without a main web view or for an absent, empty or
// unparsable link.
void openChromeLink(const std::optional<std::string>& link);

}  // namespace twk::app
