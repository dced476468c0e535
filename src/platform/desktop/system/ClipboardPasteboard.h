#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Pasteboard.h"

typedef struct _GdkDisplay GdkDisplay;

namespace twk::platform::desktop {

// The pasteboard on the display's clipboard (GdkClipboard).
//
// The port reads synchronously but GTK reads another application's clipboard
// asynchronously, so this keeps a copy: it is read when the pasteboard is made
// and again on every "changed" signal of the clipboard. Content this app put
// there is read at once; another application's text arrives a moment after the
// change (until then string() gives the previous content). A clipboard with no
// text (empty, or only an image) reads as absent; an empty text reads as "".
class ClipboardPasteboard final : public Pasteboard {
public:
    // `display` null means the default display, which must exist.
    explicit ClipboardPasteboard(GdkDisplay* display = nullptr);
    ~ClipboardPasteboard() override;
    ClipboardPasteboard(const ClipboardPasteboard&) = delete;
    ClipboardPasteboard& operator=(const ClipboardPasteboard&) = delete;

    std::optional<std::string> string() const override;
    void setString(const std::string& text) override;

    // True while a read of another application's clipboard is under way.
    bool reading() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace twk::platform::desktop
