#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "desktop/DesktopIdentity.h"
#include "platform/Console.h"

namespace twk::desktop_app {

// What an install of one configuration tells the desktop about its app, read
// from that configuration: its identity, the URL scheme it opens and the
// host of its site.
struct InstallInfo {
    DesktopIdentity identity;
    std::optional<std::string> customUrlScheme{};  // the configured one, when it is a URL scheme
    std::string siteHost{};                        // the launch URL's host; empty when it has none
    std::int64_t releaseTime = 0;                  // seconds since the epoch, the release's date
};

// The configuration's URL scheme and site host (the identity is filled by the
// caller). A file that cannot be read gives neither.
InstallInfo readInstallInfo(const std::filesystem::path& config, DesktopIdentity identity);

// The line under the app's name in launchers and software centres.
std::string installSummary(const InstallInfo& info);
// The AppStream metadata of the installed app (<id>.metainfo.xml).
std::string appStreamMetadata(const InstallInfo& info);

// Writes what `cmake --install` puts under <prefix>/share for the app, into
// `share`: applications/<id>.desktop, metainfo/<id>.metainfo.xml and, when
// the configuration names an icon, that icon as
// icons/hicolor/scalable/apps/<id>.svg (an SVG) or pixmaps/<id>.<ext>, so that
// the theme name <id> finds it. The installed entry starts `tarnwick`, which
// takes the configuration installed beside it. False, with a line on
// `console`, when a file could not be written.
bool writeInstallFiles(const InstallInfo& info, const std::filesystem::path& share, platform::Console& console);

}  // namespace twk::desktop_app
