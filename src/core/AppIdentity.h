#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/TarnwickConfigData.h"
#include "platform/Console.h"

namespace twk::core {

// The app's identity as the desktop app uses it: the configuration's
// "appIdentity" block checked, with defaults for what it leaves out or gets
// wrong. Without the block it is the identity every site had before there was
// one, so existing users keep their settings and data.
struct ResolvedAppIdentity {
    static constexpr const char* kDefaultAppId = "org.tarnwick.app";
    static constexpr const char* kDefaultName = "Tarnwick";
    static constexpr const char* kDefaultVersion = "1.0.0";
    static constexpr const char* kDefaultVersionCode = "1";
    // The folders of the default app id keep their old name.
    static constexpr const char* kDefaultFolderName = "tarnwick";

    std::string appId = kDefaultAppId;
    std::string name = kDefaultName;
    std::string version = kDefaultVersion;
    std::string versionCode = kDefaultVersionCode;  // decimal digits
    // An image of the resources folder: a name ("appicon") or a path inside
    // the folder ("icons/app.svg"); none for the icon of the app id.
    std::optional<std::string> icon;
    std::optional<std::string> trackingUsageDescription;

    // The name of the app's configuration, data and cache folders.
    std::string folderName() const;
    // The bundle's Info keys the app reads: CFBundleIdentifier, CFBundleName,
    // CFBundleShortVersionString, CFBundleVersion and, when declared,
    // NSUserTrackingUsageDescription.
    nlohmann::json infoKeys() const;
    friend bool operator==(const ResolvedAppIdentity&, const ResolvedAppIdentity&) = default;
};

// Whether `id` is an application id: the rules of D-Bus well-known names
// (two or more dot-separated elements of ASCII letters, digits, "_" and "-",
// none empty or starting with a digit; at most 255 bytes).
bool isApplicationId(std::string_view id);

// Whether `icon` may name an image of the resources folder: an image name
// (platform::isSafeImageName), or a relative path whose every part is such a
// name, so that it never leads outside the folder.
bool isResourceIconReference(std::string_view icon);

// The block checked. Each refused value (an id that is no application id, an
// empty name or version, a negative version code, an icon outside the
// resources folder) gives one console line and its default.
ResolvedAppIdentity resolveAppIdentity(const std::optional<AppIdentity>& block, platform::Console& console);

// The identity the configuration file `file` declares, read before the app
// registers on the session bus: only its "appIdentity" block is decoded, so a
// mistake elsewhere in the file does not change which app starts. A file that
// cannot be read or is not JSON gives the default identity quietly (loading
// the configuration says why); a block of the wrong shape gives one line and
// the default identity.
ResolvedAppIdentity readAppIdentity(const std::filesystem::path& file, platform::Console& console);

// The file of the app's icon in `resources`: a named image as the host finds
// images, or the file at the path, which must be a regular file that stays
// inside `resources` once links are followed. None otherwise.
std::optional<std::filesystem::path> appIconFile(const std::filesystem::path& resources, const std::string& icon);

}  // namespace twk::core
