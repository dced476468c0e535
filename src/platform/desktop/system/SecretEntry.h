#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace twk::platform::desktop {

// A password field whose typed text never enters the toolkit's text buffer:
// the buffer, which the accessibility bus reads and announces key by key to
// every program on it, holds one bullet for each character typed, while the
// characters themselves are kept aside in memory that is wiped when the field
// goes. The screen shows bullets as any password field does; keys,
// Backspace, paste and Return work as in one.
GtkWidget* secretEntryNew();

// What the user typed into `field` when it is a secret entry (a copy that the
// caller wipes); nothing for any other widget.
std::optional<std::string> secretEntryText(GtkWidget* field);

// What the user typed into `field`, an editable: the secret of a secret
// entry, else its text.
std::string typedText(GtkWidget* field);

}  // namespace twk::platform::desktop
