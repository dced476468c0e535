#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/TarnwickConfigData.h"

namespace twk::core {

// Holds the configuration record the app was started with.
//
// The entry point names the file with `setConfigFile` before launch; the
// application delegate's first step, `TarnwickConfig::shared().loadAppConfig()`,
// reads it. Afterwards every feature reads `TarnwickConfig::sharedConfig` where
// it needs a value; absent means no configuration could be loaded and every
// feature is off.
class TarnwickConfig {
public:
    static TarnwickConfig& shared();

    // Reads and decodes the file given to `setConfigFile` into `sharedConfig`.
    // Never throws. A missing or unreadable file, a file larger than
    // kMaxFileBytes (refused before it is read), text that is not JSON, a
    // value of the wrong type or a missing required field writes one console
    // line naming the file, the JSON path and what was expected, and leaves
    // `sharedConfig` absent. Keys that no record knows give one warning line
    // listing their paths, keys repeated in one object another (the last
    // value counts), and the rest loads. With no file given nothing loads
    // (one console line says so).
    //
    // A configuration that loads is checked further (ConfigChecks.h), with one
    // console line for each value found wrong: a launch URL that is not an
    // absolute http or https URL (the record still loads, but the app has no
    // site to show: see `launchProblem`), and colours, patterns and image
    // names that their screens cannot use as meant (each screen does with
    // them what it does with any such value).
    void loadAppConfig();

    // Why the app cannot show its site after the last load: the console line
    // saying the configuration was not loaded, or the one saying its launch
    // URL is not an absolute http or https URL. None when the site can be
    // shown, and before any load.
    static const std::optional<std::string>& launchProblem() { return launchProblem_; }

    // The folder of the app's image resources, where image names in the
    // configuration are looked up at load; empty (the default): they are not
    // checked.
    static void setImageFolder(std::filesystem::path folder);

    // Far more than any configuration needs; a larger file is not read.
    static constexpr std::uintmax_t kMaxFileBytes = 16 * 1024 * 1024;

    // The whole configuration file, at most kMaxFileBytes (it is read in
    // pieces, so a file that grows while read is refused too), or none with
    // `why` saying why it could not be read.
    static std::optional<std::string> readFile(const std::filesystem::path& file, std::string& why);

    // Changes at every load and reset, so that what is derived from a
    // configuration can tell a new one from the one it was made for even
    // when the two are equal.
    static std::uint64_t generation() { return generation_.load(std::memory_order_relaxed); }

    // The loaded record; absent until `loadAppConfig` succeeds.
    inline static std::optional<TarnwickConfigData> sharedConfig;

    // The configuration file to load. A relative path is taken relative to
    // the working directory at the time of loading.
    static void setConfigFile(std::optional<std::filesystem::path> file);
    static const std::optional<std::filesystem::path>& configFile();

    // Back to the state before launch: no record, no file, no image folder.
    static void resetForTesting();

private:
    TarnwickConfig() = default;
    inline static std::optional<std::filesystem::path> configFile_;
    inline static std::filesystem::path imageFolder_;
    inline static std::optional<std::string> launchProblem_;
    inline static std::atomic<std::uint64_t> generation_{0};
};

}  // namespace twk::core
