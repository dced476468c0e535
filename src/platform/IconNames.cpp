/*
 * Loads a JSON table of icon names and resolves class texts against it. Parsing fills the icons
 * first, then the aliases that point at them, then the shims. Resolving splits the text into
 * words, takes the style from one pass over them and the icon from a second, then picks a style
 * that the icon really has. Bad input is never reported as an error: it gives an empty table, a
 * skipped entry or no glyph.
 */
#include "platform/IconNames.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace twk::platform {

namespace {

// The table of the set holds a few thousand names in under 100 kB.
constexpr std::uintmax_t kLargestTable = 8u << 20;
// A class text is a handful of words; a longer one is not looked through.
constexpr std::size_t kLongestClassText = 1024;
// Words past this count are dropped without notice, so a name placed after them is not found.
constexpr std::size_t kMostWords = 32;

std::optional<IconStyle> styleOfPrefix(std::string_view prefix) {
    if (prefix == "fas" || prefix == "fa-solid") return IconStyle::solid;
    if (prefix == "far" || prefix == "fa-regular") return IconStyle::regular;
    if (prefix == "fab" || prefix == "fa-brands") return IconStyle::brands;
    return std::nullopt;
}

// Reads one to six hexadecimal digits in either case, with no prefix or sign; anything else gives
// none.
std::optional<char32_t> codePoint(const std::string& hex) {
    if (hex.empty() || hex.size() > 6) return std::nullopt;
    char32_t code = 0;
    for (char c : hex) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        // Six digits at most reach 0xFFFFFF, so this cannot overflow. "1f" goes 1, then 1 * 16 +
        // 15 = 31.
        code = code * 16 + static_cast<char32_t>(digit);
    }
    // Six digits can still exceed the last Unicode code point, and zero is the value of an unset
    // glyph.
    if (code == 0 || code > 0x10FFFF) return std::nullopt;
    return code;
}

// A version-4 outline name: "star-o", "bell-o", "thumbs-o-up" (its shim
// names the outline that the set now draws in the regular style).
bool outlineName(std::string_view name) { return name.ends_with("-o") || name.find("-o-") != std::string_view::npos; }

// The pieces are views into `text`, so they are valid only while its characters live.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < kMostWords) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

}  // namespace

IconNameTable IconNameTable::read(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // Tested before reading, so an oversized file is never loaded into memory.
    if (error || size > kLargestTable) return {};
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as empty text, which parse turns into an empty table.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(text);
}

IconNameTable IconNameTable::parse(std::string_view json) {
    IconNameTable table;
    // With exceptions turned off, malformed JSON gives a discarded value, which fails the object
    // test below.
    const auto root = nlohmann::json::parse(json, nullptr, false);
    if (!root.is_object()) return table;
    if (const auto icons = root.find("icons"); icons != root.end() && icons->is_object()) {
        for (const auto& [name, value] : icons->items()) {
            if (!value.is_array() || value.size() != 2 || !value[0].is_string() || !value[1].is_string()) continue;
            const auto code = codePoint(value[0].get<std::string>());
            if (!code) continue;
            Icon icon{.code = *code};
            // The slots follow the order of IconStyle, since resolve indexes them with the enum's
            // value. Unknown letters are ignored.
            for (char s : value[1].get<std::string>()) {
                if (s == 's') icon.styles[0] = true;
                else if (s == 'r') icon.styles[1] = true;
                else if (s == 'b') icon.styles[2] = true;
            }
            // An icon without a known style is left out, so resolve can fall back to brands once
            // solid and regular are ruled out.
            if (icon.styles[0] || icon.styles[1] || icon.styles[2]) table.icons_.emplace(name, icon);
        }
    }
    // Must come after the icons: an alias is kept only if its target is already there. An alias of
    // an alias is dropped.
    if (const auto aliases = root.find("aliases"); aliases != root.end() && aliases->is_object()) {
        for (const auto& [name, value] : aliases->items())
            if (value.is_string() && table.icons_.contains(value.get<std::string>()))
                table.aliases_.emplace(name, value.get<std::string>());
    }
    if (const auto shims = root.find("shims"); shims != root.end() && shims->is_object()) {
        for (const auto& [name, value] : shims->items()) {
            if (!value.is_array() || value.size() != 2 || !value[0].is_string() || !value[1].is_string()) continue;
            const std::string prefix = value[0].get<std::string>();
            // An unknown prefix keeps the shim without a style. The target name is not checked
            // here; resolve's lookup finds out whether it exists.
            table.shims_.emplace(name, Shim{.style = styleOfPrefix(prefix), .name = value[1].get<std::string>()});
        }
    }
    return table;
}

// An icon's own name wins over an alias of the same spelling. The pointer leads into `icons_`, so
// it must not outlive the table.
const std::pair<const std::string, IconNameTable::Icon>* IconNameTable::find(const std::string& name) const {
    if (const auto it = icons_.find(name); it != icons_.end()) return &*it;
    if (const auto alias = aliases_.find(name); alias != aliases_.end())
        if (const auto it = icons_.find(alias->second); it != icons_.end()) return &*it;
    return nullptr;
}

std::optional<IconGlyph> IconNameTable::resolve(std::string_view classText) const {
    if (classText.size() > kLongestClassText) return std::nullopt;
    const auto list = words(classText);
    std::optional<IconStyle> asked;
    bool versionFour = false;
    // The style may stand before or after the name; with several style words the last one wins.
    for (const auto word : list) {
        if (word == "fa") versionFour = true;
        else if (const auto style = styleOfPrefix(word)) asked = style;
    }
    // A bare "fa" with no style of the newer forms is the version-4 form,
    // whose names the shims map first.
    versionFour = versionFour && !asked;
    // The first word that leads to an icon decides. Modifiers such as "fa-lg" drop out here simply
    // because the table has no such name.
    for (const auto word : list) {
        if (!word.starts_with("fa-") || styleOfPrefix(word)) continue;
        const std::string name(word.substr(3));
        const Shim* shim = nullptr;
        if (const auto it = shims_.find(name); it != shims_.end()) shim = &it->second;
        const std::pair<const std::string, Icon>* found = nullptr;
        // The version-4 form tries the shim's target before an icon of the same name, as a name
        // may have changed meaning. Other forms try the shim last, when the name itself is
        // unknown.
        if (versionFour && shim) found = find(shim->name);
        if (!found) found = find(name);
        if (!found && shim) found = find(shim->name);
        if (!found) continue;
        const Icon& icon = found->second;
        const auto has = [&](IconStyle s) { return icon.styles[static_cast<int>(s)]; };
        // An outline name drew the outline with any prefix before the set
        // changed; the solid glyph of its icon would be another picture.
        const bool outline = shim && shim->style == IconStyle::regular && found->first != name && outlineName(name) &&
                             has(IconStyle::regular);
        // The outline case outranks the style asked for. If "star-o" is no current name and its
        // shim gives regular "star", "fas fa-star-o" resolves to the regular star, even though
        // solid was asked for.
        IconStyle style;
        if (outline) style = IconStyle::regular;
        else if (asked && has(*asked)) style = *asked;
        else if (shim && shim->style && has(*shim->style) && (versionFour || !asked)) style = *shim->style;
        else if (has(IconStyle::solid)) style = IconStyle::solid;
        else if (has(IconStyle::regular)) style = IconStyle::regular;
        else style = IconStyle::brands;
        return IconGlyph{.style = style, .code = icon.code, .name = found->first};
    }
    return std::nullopt;
}

}  // namespace twk::platform
