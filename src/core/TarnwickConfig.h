#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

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
    void loadAppConfig();

    // Far more than any configuration needs; a larger file is not read.
    static constexpr std::uintmax_t kMaxFileBytes = 16 * 1024 * 1024;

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

    // Back to the state before launch: no record, no file.
    static void resetForTesting();

private:
    TarnwickConfig() = default;
    inline static std::optional<std::filesystem::path> configFile_;
    inline static std::atomic<std::uint64_t> generation_{0};
};

}  // namespace twk::core
