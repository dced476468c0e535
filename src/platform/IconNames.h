#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace twk::platform {

// The three fonts of the free icon set.
enum class IconStyle { solid, regular, brands };

// What an icon-font class text resolves to: the font and the code point of
// the glyph in it, and the icon's current name.
struct IconGlyph {
    IconStyle style = IconStyle::solid;
    char32_t code = 0;
    std::string name;

    bool operator==(const IconGlyph&) const = default;
};

// The names of the free icon set (data/icons/names.json, written by
// scripts/update-icon-font): each icon with its code point and the styles
// that draw it, the older names the set still takes for an icon, and the
// shims of its version-4 names.
class IconNameTable {
public:
    IconNameTable() = default;
    // An unreadable or malformed file gives an empty table; entries of the
    // wrong shape are skipped.
    static IconNameTable read(const std::filesystem::path& file);
    static IconNameTable parse(std::string_view json);

    // A class text as a page's markup writes it: "fas fa-house",
    // "fa-regular fa-bell", "fab fa-github", "fa fa-home" (version-4 form,
    // shims apply first), with modifiers such as "fa-lg" or "fa-fw" beside.
    // The style asked for when the icon has it, else the style the shim
    // names, else the first of solid, regular, brands that draws it. None
    // for a text without a known name.
    std::optional<IconGlyph> resolve(std::string_view classText) const;

    std::size_t size() const { return icons_.size(); }

private:
    struct Icon {
        char32_t code = 0;
        bool styles[3] = {false, false, false};
    };
    struct Shim {
        std::optional<IconStyle> style;
        std::string name;
    };
    // The current name for `name`: itself or the icon an older name stands for.
    const std::pair<const std::string, Icon>* find(const std::string& name) const;

    std::unordered_map<std::string, Icon> icons_;
    std::unordered_map<std::string, std::string> aliases_;
    std::unordered_map<std::string, Shim> shims_;
};

}  // namespace twk::platform
