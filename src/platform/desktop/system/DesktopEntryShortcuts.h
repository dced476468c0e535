#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/ShortcutsPort.h"

namespace twk::platform::desktop {

// The quick actions as the Actions of the app's desktop entry
// (<folder>/<applicationId>.desktop): the launcher shows them on the app's
// icon, and choosing one starts `exec --shortcut shortcut-N`, which reaches the
// running instance. The entry also names the app, its icon and the URL schemes
// it opens (`exec` followed by the URL). Written whole and renamed into place,
// so a launcher never reads half a file, and only when its text changes; written and read with GKeyFile, which
// escapes and unescapes the values. Configured texts never reach Exec:
// an action is named there by its position only.
class DesktopEntryShortcuts final : public ShortcutsPort {
public:
    struct Options {
        std::string applicationId;         // the file's name without ".desktop"
        std::string name;                  // the launcher's title of the app
        std::string comment{};             // what the app is, in a line; none when empty
        std::string icon;                  // the app's icon: a theme icon name or an absolute file
        std::string startupWmClass{};      // the window class the launcher matches the app's windows by
        std::vector<std::string> exec;     // the command that starts the app, program first
        std::vector<std::string> schemes;  // URL schemes it opens; an invalid one is left out with a line
        std::filesystem::path folder;      // usually $XDG_DATA_HOME/applications
        std::shared_ptr<Console> console;
    };

    explicit DesktopEntryShortcuts(Options options);

    // The installed actions in file order; empty without a file.
    std::vector<ShortcutItem> shortcutItems() const override;
    // Rewrites the entry with `items` as its actions.
    void setShortcutItems(const std::vector<ShortcutItem>& items) override;

    // Writes the entry with the actions installed now (name, icon, command or
    // schemes may have changed since the last run), unless the file already
    // holds exactly that text. False when it could not be written.
    bool install();
    // The installed action that `tarnwick --shortcut <actionId>` names.
    std::optional<ShortcutItem> itemForAction(const std::string& actionId) const;

    // The URL schemes the entry registers from the next write on.
    void setSchemes(std::vector<std::string> schemes) { options_.schemes = std::move(schemes); }

    std::filesystem::path file() const;
    // The desktop entry's text for `items`.
    std::string entryText(const std::vector<ShortcutItem>& items) const;

private:
    bool write(const std::vector<ShortcutItem>& items);

    Options options_;
};

// A value escaped as a desktop entry writes it (backslash, line breaks, tab,
// leading blank): configured text quoted on one console line.
std::string desktopEntryEscaped(const std::string& value);
// One argument quoted for a desktop entry's Exec key (before escaping the value).
std::string desktopExecArgument(const std::string& argument);
// A quick action's icon, named by an image file, as a desktop entry's Icon
// names it: an absolute file as it is, else a theme icon without the image
// file's extension (the theme finds the file; "sale.png" is the icon "sale").
std::string desktopIconName(const std::string& icon);
// Whether `scheme` is a URL scheme (a letter, then letters, digits, "+", "-" or ".").
bool isUrlScheme(const std::string& scheme);

}  // namespace twk::platform::desktop
