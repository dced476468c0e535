#include "platform/desktop/system/DesktopEntryShortcuts.h"

#include <glib.h>

#include <fstream>
#include <system_error>

#include "platform/PrivateFolder.h"
#include "platform/desktop/GObjectPtr.h"
#include "platform/values/Characters.h"
#include "platform/values/Url.h"

namespace twk::platform::desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* kActionPrefix = "shortcut-";
constexpr const char* kTypeKey = "X-Tarnwick-Type";
constexpr const char* kEntryGroup = "Desktop Entry";
// A desktop entry larger than this is not the app's own: it is not read.
constexpr std::uintmax_t kMaxEntryBytes = 1024 * 1024;

using KeyFile = GOwned<GKeyFile, g_key_file_unref>;

std::string execLine(const std::vector<std::string>& command, const std::vector<std::string>& extra) {
    std::string line;
    for (const auto* list : {&command, &extra})
        for (const auto& argument : *list) line += (line.empty() ? "" : " ") + desktopExecArgument(argument);
    return line;
}

// A key's value, unescaped; empty when it is absent or unreadable.
std::string valueOf(GKeyFile* file, const char* group, const char* key) {
    const auto value = GText::adopt(g_key_file_get_string(file, group, key, nullptr));
    return value ? value.get() : "";
}

}  // namespace

std::string desktopEntryEscaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == ' ' && i == 0) out += "\\s";
        else out += c;
    }
    return out;
}

// The format's own quoting, which launchers undo before they split the line
// as a shell would: double quotes, inside which only " ` $ and \ take a
// backslash. (g_shell_quote's single quotes are not part of the format.)
std::string desktopExecArgument(const std::string& argument) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string percent;  // "%" stands for a field code unless doubled
    for (char c : argument) percent += c == '%' ? std::string("%%") : std::string(1, c);
    if (!percent.empty() && percent.find_first_of(reserved) == std::string::npos) return percent;
    std::string quoted = "\"";
    for (char c : percent) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string desktopIconName(const std::string& icon) {
    if (icon.starts_with("/")) return icon;
    const auto dot = icon.rfind('.');
    if (dot == std::string::npos || dot == 0) return icon;
    std::string extension = icon.substr(dot);
    for (char& c : extension) c = static_cast<char>(g_ascii_tolower(c));
    for (const char* image : {".png", ".svg", ".svgz", ".xpm"})
        if (extension == image) return icon.substr(0, dot);
    return icon;
}

bool isUrlScheme(const std::string& scheme) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (scheme.empty() || !letter(scheme[0])) return false;
    for (char c : scheme)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    return true;
}

DesktopEntryShortcuts::DesktopEntryShortcuts(Options options) : options_(std::move(options)) {}

fs::path DesktopEntryShortcuts::file() const { return options_.folder / (options_.applicationId + ".desktop"); }

std::vector<ShortcutItem> DesktopEntryShortcuts::shortcutItems() const {
    std::vector<ShortcutItem> items;
    std::error_code error;
    const auto size = fs::file_size(file(), error);
    if (error || size > kMaxEntryBytes) return items;
    const auto entry = KeyFile::adopt(g_key_file_new());
    if (!g_key_file_load_from_file(entry.get(), file().c_str(), G_KEY_FILE_NONE, nullptr)) return items;
    const auto groups = GOwned<gchar*, g_strfreev>::adopt(g_key_file_get_groups(entry.get(), nullptr));
    for (gchar** group = groups.get(); group && *group; ++group) {
        if (!std::string_view(*group).starts_with(std::string("Desktop Action ") + kActionPrefix)) continue;
        ShortcutItem item;
        item.type = valueOf(entry.get(), *group, kTypeKey);
        item.localizedTitle = valueOf(entry.get(), *group, "Name");
        item.iconName = valueOf(entry.get(), *group, "Icon");
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<ShortcutItem> DesktopEntryShortcuts::itemForAction(const std::string& actionId) const {
    if (!actionId.starts_with(kActionPrefix)) return std::nullopt;
    const std::string digits = actionId.substr(std::string(kActionPrefix).size());
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const auto items = shortcutItems();
    const std::size_t index = std::stoul(digits);
    if (index == 0 || index > items.size()) return std::nullopt;
    return items[index - 1];
}

std::string DesktopEntryShortcuts::entryText(const std::vector<ShortcutItem>& items) const {
    // GKeyFile escapes each value as the format asks and keeps groups and
    // keys in the order they are set.
    const auto entry = KeyFile::adopt(g_key_file_new());
    GKeyFile* file = entry.get();
    const auto set = [file](const std::string& group, const char* key, const std::string& value) {
        g_key_file_set_string(file, group.c_str(), key, value.c_str());
    };
    set(kEntryGroup, "Type", "Application");
    // The newest version the validators of the supported systems know
    // (Debian 12's refuses 1.5); the entry uses nothing newer.
    set(kEntryGroup, "Version", "1.4");
    // Names are shown by launchers and menus beside other text: written
    // without controls, direction overrides and non-characters.
    // A name of nothing but such characters gives the app id in its place.
    const std::string name = plainName(options_.name);
    set(kEntryGroup, "Name", name.empty() ? options_.applicationId : name);
    if (!options_.comment.empty()) set(kEntryGroup, "Comment", plainName(options_.comment));
    // The app's icon is an absolute file or the app id as a theme name, kept
    // whole ("org.example.Png" is an id, not a file).
    if (!options_.icon.empty()) set(kEntryGroup, "Icon", options_.icon);
    if (!options_.startupWmClass.empty()) set(kEntryGroup, "StartupWMClass", options_.startupWmClass);
    // "%u": the field code for the URL to open, after the quoted command.
    set(kEntryGroup, "Exec", execLine(options_.exec, {}) + " %u");
    std::string mimeTypes;
    for (const auto& scheme : options_.schemes) {
        // A scheme of everyone's (https, mailto...) would make the app the
        // system's handler of every such link once the desktop's database is
        // updated: only a scheme of the app's own is claimed.
        if (isUrlScheme(scheme) && !isStandardUrlScheme(scheme)) {
            mimeTypes += "x-scheme-handler/" + scheme + ";";
        } else if (options_.console) {
            options_.console->log("Desktop entry: \"" + desktopEntryEscaped(scheme) +
                                  (isUrlScheme(scheme) ? "\" is a standard URL scheme" : "\" is not a URL scheme") +
                                  "; the app is not registered for it");
        }
    }
    if (!mimeTypes.empty()) set(kEntryGroup, "MimeType", mimeTypes);
    set(kEntryGroup, "StartupNotify", "true");
    set(kEntryGroup, "Categories", "Network;");
    if (!items.empty()) {
        std::string actions;
        for (std::size_t i = 1; i <= items.size(); ++i) actions += kActionPrefix + std::to_string(i) + ";";
        set(kEntryGroup, "Actions", actions);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string id = kActionPrefix + std::to_string(i + 1);
        const std::string group = "Desktop Action " + id;
        set(group, "Name", items[i].localizedTitle);
        if (!items[i].iconName.empty()) set(group, "Icon", desktopIconName(items[i].iconName));
        set(group, "Exec", execLine(options_.exec, {"--shortcut", id}));
        set(group, kTypeKey, items[i].type);
    }
    const auto text = GText::adopt(g_key_file_to_data(file, nullptr, nullptr));
    return text ? text.get() : "";
}

bool DesktopEntryShortcuts::write(const std::vector<ShortcutItem>& items) {
    const fs::path target = file();
    const std::string text = entryText(items);
    std::error_code error;
    // Unchanged: left alone, so launchers watching the folder have nothing to reload.
    if (const auto size = fs::file_size(target, error); !error && size == text.size()) {
        std::ifstream in(target, std::ios::binary);
        std::string current(text.size(), '\0');
        if (in.read(current.data(), static_cast<std::streamsize>(current.size())) && current == text) return true;
    }
    error.clear();
    fs::create_directories(options_.folder, error);
    const fs::path partial = target.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << text;
        if (!out.flush()) error = std::make_error_code(std::errc::io_error);
    }
    // The launcher's entry is the user's, read by the desktop's programs:
    // the mode the user's mask gives, not the app's own.
    if (!error) giveUserFileMode(partial);
    if (!error) fs::rename(partial, target, error);
    if (error) {
        fs::remove(partial, error);
        if (options_.console) options_.console->log("Desktop entry: could not write " + target.string());
        return false;
    }
    return true;
}

void DesktopEntryShortcuts::setShortcutItems(const std::vector<ShortcutItem>& items) { write(items); }

bool DesktopEntryShortcuts::install() { return write(shortcutItems()); }

}  // namespace twk::platform::desktop
