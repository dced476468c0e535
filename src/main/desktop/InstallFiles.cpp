/*
 * Turns an app's identity and configuration into the files a Linux desktop needs to list it: a
 * desktop entry, AppStream metadata and an icon, placed under a share folder. readInstallInfo runs
 * first and gathers the values into an InstallInfo; writeInstallFiles then takes that to build and
 * write the files, with the wording from installSummary and appStreamMetadata. A configuration
 * that cannot be used leaves fields empty, and the texts fall back to general wording. A failed
 * write is logged and turns the result false, but the remaining files are still tried.
 */
#include "desktop/InstallFiles.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <system_error>

#include "core/TarnwickConfig.h"
#include "platform/desktop/system/DesktopEntryShortcuts.h"
#include "platform/values/BoundedJson.h"
#include "platform/values/Characters.h"
#include "platform/values/Url.h"

namespace twk::desktop_app {

namespace fs = std::filesystem;

namespace {

// Text as XML character data or an attribute value: the markup characters
// escaped; what XML 1.0 cannot hold (controls, non-characters, bytes that are
// no UTF-8) and what would show the name in another order (direction
// overrides) left out.
std::string xmlText(const std::string& text) {
    std::string out;
    // Goes one character at a time, so the ampersand of an escape just added is not escaped again.
    // Apostrophes pass as they are, which holds as long as attribute values stand in double
    // quotes.
    for (char c : platform::plainName(text)) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// The day in UTC, so that the same seconds give the same date in every time zone: 86400 gives
// 1970-01-02. The preset text stays when gmtime_r cannot convert the time.
std::string releaseDate(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[16] = "1970-01-01";
    if (gmtime_r(&time, &utc)) std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

// When the release was made: SOURCE_DATE_EPOCH, so that a packaged build
// gives the same files every time, else now.
std::int64_t releaseTimeNow() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        char* end = nullptr;
        const long long value = std::strtoll(epoch, &end, 10);
        // The whole value must be a number: "12x" stops at the x and, like a negative one, falls
        // through to the clock.
        if (end && *end == '\0' && value >= 0) return value;
    }
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Replaces the file's old content. A stream that did not open ignores the output and then fails
// the flush, so one check covers opening and writing; the flush must come before the return, as
// the destructor would hide a late write error.
bool writeText(const fs::path& file, const std::string& text, platform::Console& console) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!error && out.flush()) return true;
    console.log("Install: could not write " + file.string());
    return false;
}

}  // namespace

// Does not fail: a file that is unreadable, not JSON or not an object gives just the identity and
// the release time.
InstallInfo readInstallInfo(const fs::path& config, DesktopIdentity identity) {
    InstallInfo info{.identity = std::move(identity), .releaseTime = releaseTimeNow()};
    std::string why;  // the install fails on a configuration that does not load, elsewhere
    const auto text = core::TarnwickConfig::readFile(config, why);
    if (!text) return info;
    const auto parsed = platform::parseBoundedJson(*text);
    if (!parsed.value || !parsed.value->is_object()) return info;
    const auto& json = *parsed.value;
    if (const auto scheme = json.find("customUrlScheme");
        scheme != json.end() && scheme->is_string() && platform::desktop::isUrlScheme(scheme->get<std::string>()))
        info.customUrlScheme = scheme->get<std::string>();
    if (const auto launch = json.find("launchUrl"); launch != json.end() && launch->is_string())
        if (const auto url = platform::Url::parse(launch->get<std::string>()); url && url->host())
            info.siteHost = *url->host();
    return info;
}

// Shared by the desktop entry's comment and the metadata's summary, so both say the same. The text
// is not escaped here; each format has its own rules.
std::string installSummary(const InstallInfo& info) {
    return info.siteHost.empty() ? "A website as a desktop app" : "The website " + info.siteHost + " as a desktop app";
}

// Values from the configuration and identity go through xmlText; the date needs none, being digits
// and dashes. A name with nothing left after plainName gives way to the app id, so the name
// element is not empty.
std::string appStreamMetadata(const InstallInfo& info) {
    const auto& app = info.identity.app;
    const std::string site = info.siteHost.empty() ? "one website" : "the website " + info.siteHost;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<component type=\"desktop-application\">\n"
           "  <id>" +
           xmlText(app.appId) +
           "</id>\n"
           "  <metadata_license>CC0-1.0</metadata_license>\n"
           "  <project_license>LicenseRef-proprietary</project_license>\n"
           "  <name>" +
           xmlText(platform::plainName(app.name).empty() ? app.appId : app.name) +
           "</name>\n"
           "  <summary>" +
           xmlText(installSummary(info)) +
           "</summary>\n"
           "  <description>\n"
           "    <p>\n"
           "      Shows " +
           xmlText(site) +
           " in a window of its own, with the navigation bars, downloads,\n"
           "      notification inbox and start-up screens its configuration describes.\n"
           "    </p>\n"
           "  </description>\n"
           "  <launchable type=\"desktop-id\">" +
           xmlText(app.appId) +
           ".desktop</launchable>\n"
           "  <provides>\n"
           "    <binary>tarnwick</binary>\n"
           "  </provides>\n"
           "  <content_rating type=\"oars-1.1\"/>\n"
           "  <releases>\n"
           "    <release version=\"" +
           xmlText(app.version) + "\" date=\"" + releaseDate(info.releaseTime) +
           "\"/>\n"
           "  </releases>\n"
           "</component>\n";
}

bool writeInstallFiles(const InstallInfo& info, const fs::path& share, platform::Console& console) {
    const auto& app = info.identity.app;
    std::vector<std::string> schemes;
    if (info.customUrlScheme) schemes.push_back(*info.customUrlScheme);
    // The icon is installed under the app id, so the entry names it as a theme icon.
    platform::desktop::DesktopEntryShortcuts entry({.applicationId = app.appId,
                                                    .name = app.name,
                                                    .comment = installSummary(info),
                                                    .icon = app.appId,
                                                    .startupWmClass = app.appId,
                                                    .exec = {"tarnwick"},
                                                    .schemes = std::move(schemes),
                                                    .folder = share / "applications",
                                                    .console = {}});
    bool written = writeText(entry.file(), entry.entryText({}), console);
    // The write stands left of the &&, so it runs even when the desktop entry failed.
    written =
        writeText(share / "metainfo" / (app.appId + ".metainfo.xml"), appStreamMetadata(info), console) && written;
    // An identity without an icon copies nothing and does not count as a failure.
    if (const auto& icon = info.identity.iconFile) {
        std::string extension = icon->extension().string();
        // Lower case lets "Logo.SVG" count as a scalable icon. The cast to unsigned char is needed
        // because tolower is undefined for negative values other than EOF.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const fs::path target = extension == ".svg"
                                    ? share / "icons" / "hicolor" / "scalable" / "apps" / (app.appId + ".svg")
                                    : share / "pixmaps" / (app.appId + extension);
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        // Overwriting lets an install be repeated; otherwise an icon already there would be an
        // error. The same error variable carries a failed folder or a failed copy to the check
        // below.
        if (!error) fs::copy_file(*icon, target, fs::copy_options::overwrite_existing, error);
        if (error) {
            console.log("Install: could not copy the icon " + icon->string() + " to " + target.string());
            written = false;
        }
    }
    return written;
}

}  // namespace twk::desktop_app
