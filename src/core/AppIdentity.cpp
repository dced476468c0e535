/*
 * Turns the optional identity block of the configuration into a complete identity. readAppIdentity
 * reads and decodes the file and hands the block to resolveAppIdentity, which starts from the
 * defaults and overwrites a checked field only when its value passes. folderName and infoKeys work
 * on that result, so a refused id behaves there exactly like the default one. appIconFile repeats
 * the reference check before it touches the disk, then compares real locations.
 */
#include "core/AppIdentity.h"

#include <algorithm>
#include <system_error>

#include "core/ConfigDecoder.h"
#include "core/TarnwickConfig.h"
#include "platform/ImageResources.h"
#include "platform/values/BoundedJson.h"

namespace twk::core {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxApplicationIdBytes = 255;

bool isIdElementChar(char c, bool first) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
    return letter || (!first && c >= '0' && c <= '9');
}

// A value quoted for a console line: JSON string syntax, so that line breaks
// and control characters in the file stay on the line.
std::string jsonQuoted(const std::string& text) {
    // The replace handler substitutes bytes that are not valid UTF-8; with the default handler
    // dump would throw on them.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Only writes the line. In resolveAppIdentity the field already holds the default named here,
// because nothing was assigned to it.
void refuse(platform::Console& console, const std::string& what, const std::string& fallback) {
    console.log("App identity: " + what + "; using " + fallback);
}

}  // namespace

std::string ResolvedAppIdentity::folderName() const {
    return appId == kDefaultAppId ? std::string(kDefaultFolderName) : appId;
}

nlohmann::json ResolvedAppIdentity::infoKeys() const {
    nlohmann::json info{{"CFBundleIdentifier", appId},
                        {"CFBundleName", name},
                        {"CFBundleShortVersionString", version},
                        {"CFBundleVersion", versionCode}};
    // Without a description the key is left out altogether, not written as null.
    if (trackingUsageDescription) info["NSUserTrackingUsageDescription"] = *trackingUsageDescription;
    return info;
}

bool isApplicationId(std::string_view id) {
    if (id.empty() || id.size() > kMaxApplicationIdBytes) return false;
    std::size_t elements = 0;
    std::size_t begin = 0;
    while (true) {
        // The last element has no dot after it: find gives npos, which min turns into the text's
        // length. In "org.example.App" the elements end at 3, 11 and 15, and 15 ends the loop.
        const std::size_t end = std::min(id.find('.', begin), id.size());
        if (end == begin) return false;  // an empty element, or a leading or doubled dot
        for (std::size_t i = begin; i < end; ++i)
            if (!isIdElementChar(id[i], i == begin)) return false;
        ++elements;
        if (end == id.size()) break;
        begin = end + 1;
        if (begin == id.size()) return false;  // a trailing dot
    }
    // A single element such as "App" passes every check above and is refused only here.
    return elements >= 2;
}

bool isResourceIconReference(std::string_view icon) {
    if (icon.empty() || icon.front() == '/') return false;
    std::size_t begin = 0;
    // The comparison is <= so that the empty part after a final "/" is also put to the name check:
    // for "icons/" begin reaches 6, the text's length. After the last part begin is one past the
    // length and the loop ends.
    while (begin <= icon.size()) {
        const std::size_t end = std::min(icon.find('/', begin), icon.size());
        if (!platform::isSafeImageName(std::string(icon.substr(begin, end - begin)))) return false;
        begin = end + 1;
    }
    return true;
}

ResolvedAppIdentity resolveAppIdentity(const std::optional<AppIdentity>& block, platform::Console& console) {
    ResolvedAppIdentity identity;
    if (!block) return identity;
    if (block->appId) {
        if (isApplicationId(*block->appId)) identity.appId = *block->appId;
        else
            refuse(console,
                   "$.appIdentity.appId " + jsonQuoted(*block->appId) +
                       " is not an application id (reverse-DNS such as \"org.example.App\": two or more "
                       "dot-separated parts of letters, digits, \"_\" and \"-\", none starting with a digit)",
                   identity.appId);
    }
    const auto text = [&](const std::optional<std::string>& value, const char* path, std::string& out) {
        if (!value) return;
        if (value->empty()) refuse(console, std::string(path) + " is empty", jsonQuoted(out));
        else out = *value;
    };
    text(block->name, "$.appIdentity.name", identity.name);
    text(block->version, "$.appIdentity.version", identity.version);
    if (block->versionCode) {
        if (*block->versionCode >= 0) identity.versionCode = std::to_string(*block->versionCode);
        else
            refuse(console, "$.appIdentity.versionCode " + std::to_string(*block->versionCode) + " is negative",
                   identity.versionCode);
    }
    // Runs after the id is settled, since the fallback text names the icon by the resolved id.
    if (block->icon) {
        if (isResourceIconReference(*block->icon)) identity.icon = *block->icon;
        else
            refuse(console,
                   "$.appIdentity.icon " + jsonQuoted(*block->icon) +
                       " is neither an image name nor a path inside the resources folder",
                   "the icon named " + identity.appId);
    }
    // Taken over unchecked, so an empty text is kept and infoKeys writes it.
    identity.trackingUsageDescription = block->trackingUsageDescription;
    return identity;
}

ResolvedAppIdentity readAppIdentity(const fs::path& file, platform::Console& console) {
    std::string why;  // loading the configuration says it
    const auto text = TarnwickConfig::readFile(file, why);
    if (!text) return {};
    const auto parsed = platform::parseBoundedJson(*text);
    if (!parsed.value) return {};
    auto decoded = decodeAppIdentity(*parsed.value);
    if (decoded.error) {
        const auto& problem = *decoded.error;
        refuse(console, "not read from " + file.string() + ": " + problem.path + ": " + problem.message,
               "the default identity");
        return {};
    }
    return resolveAppIdentity(decoded.identity, console);
}

std::optional<fs::path> appIconFile(const fs::path& resources, const std::string& icon) {
    if (resources.empty() || !isResourceIconReference(icon)) return std::nullopt;
    fs::path candidate = resources / icon;
    // Only a plain name goes through the named-image lookup. If that finds nothing, the name is
    // still tried as a file directly in the folder.
    if (icon.find('/') == std::string::npos) {
        if (auto named = platform::findNamedImage(resources, icon)) candidate = *named;
    }
    std::error_code ec;
    // Both paths are made canonical so that links and ".." are resolved before they are compared;
    // a path that does not exist ends in the error code and gives none.
    const fs::path folder = fs::canonical(resources, ec);
    if (ec) return std::nullopt;
    const fs::path file = fs::canonical(candidate, ec);
    if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
    // A link inside the folder may still lead out of it.
    const auto inFolder = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first;
    // The file is inside only if every component of the folder was matched. Comparing components,
    // not characters, keeps "/app/res2/a.png" out of "/app/res".
    if (inFolder != folder.end()) return std::nullopt;
    return file;
}

}  // namespace twk::core
