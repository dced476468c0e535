#include "platform/desktop/system/DesktopEntryShortcuts.h"

#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace twk::platform::desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* kActionPrefix = "shortcut-";
constexpr const char* kTypeKey = "X-Tarnwick-Type";
// A desktop entry larger than this is not the app's own: it is not read.
constexpr std::uintmax_t kMaxEntryBytes = 1024 * 1024;

std::string unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += value[i];
        }
    }
    return out;
}

std::string execLine(const std::vector<std::string>& command, const std::vector<std::string>& extra) {
    std::string line;
    for (const auto* list : {&command, &extra})
        for (const auto& argument : *list) line += (line.empty() ? "" : " ") + desktopExecArgument(argument);
    return line;
}

// The groups of a desktop entry: name to key to value (values unescaped), in file order.
std::vector<std::pair<std::string, std::map<std::string, std::string>>> groupsOf(std::istream& in) {
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> groups;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            groups.emplace_back(line.substr(1, line.size() - 2), std::map<std::string, std::string>{});
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || groups.empty()) continue;
        groups.back().second[line.substr(0, eq)] = unescaped(line.substr(eq + 1));
    }
    return groups;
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
    std::ifstream in(file());
    for (const auto& [group, keys] : groupsOf(in)) {
        if (!group.starts_with(std::string("Desktop Action ") + kActionPrefix)) continue;
        ShortcutItem item;
        const auto value = [&keys](const char* key) {
            const auto it = keys.find(key);
            return it == keys.end() ? std::string() : it->second;
        };
        item.type = value(kTypeKey);
        item.localizedTitle = value("Name");
        item.iconName = value("Icon");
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
    std::ostringstream out;
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Version=1.5\n"
        << "Name=" << desktopEntryEscaped(options_.name) << "\n";
    if (!options_.icon.empty()) out << "Icon=" << desktopEntryEscaped(options_.icon) << "\n";
    // "%u": the field code for the URL to open, after the quoted command.
    out << "Exec=" << desktopEntryEscaped(execLine(options_.exec, {}) + " %u") << "\n";
    std::string mimeTypes;
    for (const auto& scheme : options_.schemes) {
        if (isUrlScheme(scheme)) {
            mimeTypes += "x-scheme-handler/" + scheme + ";";
        } else if (options_.console) {
            options_.console->log("Desktop entry: \"" + desktopEntryEscaped(scheme) +
                                  "\" is not a URL scheme; the app is not registered for it");
        }
    }
    if (!mimeTypes.empty()) out << "MimeType=" << mimeTypes << "\n";
    out << "StartupNotify=true\n";
    if (!items.empty()) {
        out << "Actions=";
        for (std::size_t i = 1; i <= items.size(); ++i) out << kActionPrefix << i << ";";
        out << "\n";
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string id = kActionPrefix + std::to_string(i + 1);
        out << "\n[Desktop Action " << id << "]\n"
            << "Name=" << desktopEntryEscaped(items[i].localizedTitle) << "\n";
        if (!items[i].iconName.empty()) out << "Icon=" << desktopEntryEscaped(items[i].iconName) << "\n";
        out << "Exec=" << desktopEntryEscaped(execLine(options_.exec, {"--shortcut", id})) << "\n"
            << kTypeKey << "=" << desktopEntryEscaped(items[i].type) << "\n";
    }
    return out.str();
}

bool DesktopEntryShortcuts::write(const std::vector<ShortcutItem>& items) {
    std::error_code error;
    fs::create_directories(options_.folder, error);
    const fs::path target = file();
    const fs::path partial = target.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << entryText(items);
        if (!out.flush()) error = std::make_error_code(std::errc::io_error);
    }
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
