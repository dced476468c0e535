/*
 * Turns the configuration file named before launch into the record the features read, and keeps
 * the reason when the app has no site to show. A load clears the earlier outcome, reads and parses
 * the text, logs keys and values that stand out, checks the values and publishes the record as its
 * last step. File and parse failures end it early; a bad launch URL or other value is only
 * reported. The file and the image folder must be set before the load that is to use them.
 */
#include "core/TarnwickConfig.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/ConfigChecks.h"
#include "core/ConfigDecoder.h"
#include "platform/Services.h"

namespace twk::core {

namespace {

using platform::log;

std::string listed(const std::vector<std::string>& items, std::string_view separator = ", ") {
    std::string list;
    for (const auto& item : items) list += (list.empty() ? "" : std::string(separator)) + item;
    return list;
}

}  // namespace

std::optional<std::string> TarnwickConfig::readFile(const std::filesystem::path& file, std::string& why) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) {
        why = "the file does not exist";
        return std::nullopt;
    }
    // The status follows symbolic links, so a link to a regular file passes. A folder stops here,
    // and so does a pipe, whose read could wait without end.
    if (!std::filesystem::is_regular_file(status)) {
        why = "it is not a regular file";
        return std::nullopt;
    }
    const auto tooLarge = [&](std::uintmax_t size) {
        why = "the file has " + std::to_string(size) + " bytes, more than the " +
              std::to_string(TarnwickConfig::kMaxFileBytes) + " a configuration may have";
    };
    // A size that cannot be taken is no failure yet: the capped read below then decides.
    if (const auto size = std::filesystem::file_size(file, ec); !ec && size > TarnwickConfig::kMaxFileBytes) {
        tooLarge(size);
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = std::string("the file cannot be opened (") + std::strerror(errno) + ")";
        return std::nullopt;
    }
    // Read in pieces up to the limit: the file may have grown since its size was taken.
    std::string content;
    char buffer[1 << 16];
    // The last piece is usually short: read then fails, but gcount still tells how much arrived. A
    // file of 70000 bytes comes as 65536, then 4464, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (content.size() > TarnwickConfig::kMaxFileBytes) {
            tooLarge(content.size());
            return std::nullopt;
        }
    }
    // Reaching the end sets the fail bit as well, so only the bad bit tells a broken read from a
    // finished one.
    if (in.bad()) {
        why = "the file cannot be read";
        return std::nullopt;
    }
    return content;
}

TarnwickConfig& TarnwickConfig::shared() {
    static TarnwickConfig instance;
    return instance;
}

void TarnwickConfig::setConfigFile(std::optional<std::filesystem::path> file) { configFile_ = std::move(file); }

const std::optional<std::filesystem::path>& TarnwickConfig::configFile() { return configFile_; }

void TarnwickConfig::setImageFolder(std::filesystem::path folder) { imageFolder_ = std::move(folder); }

void TarnwickConfig::resetForTesting() {
    ++generation_;
    sharedConfig.reset();
    configFile_.reset();
    imageFolder_.clear();
    launchProblem_.reset();
}

void TarnwickConfig::loadAppConfig() {
    // Counted even if the load then fails, because losing the old record is also a change for
    // whatever was derived from it.
    ++generation_;
    sharedConfig.reset();
    launchProblem_.reset();
    // A line that leaves the app without a site to show is also kept for the
    // entry point, which shows it to the user.
    const auto stop = [](std::string line) {
        log(line);
        launchProblem_ = std::move(line);
    };
    if (!configFile_) {
        stop("Configuration not loaded: no configuration file was given");
        return;
    }
    const std::string name = configFile_->string();

    std::string why;
    const auto text = readFile(*configFile_, why);
    if (!text) {
        stop("Configuration not loaded from " + name + ": " + why);
        return;
    }

    auto result = parseConfig(*text);
    if (result.error) {
        const auto& problem = *result.error;
        stop("Configuration not loaded from " + name + ": " +
             (problem.path.empty() ? problem.message : problem.path + ": " + problem.message));
        return;
    }
    if (!result.repeatedKeys.empty())
        log("Configuration " + name +
            ": keys repeated in one object, the last value counts: " + listed(result.repeatedKeys));
    if (!result.unknownKeys.empty())
        log("Configuration " + name + ": ignoring unknown keys: " + listed(result.unknownKeys));
    if (!result.unlistedValues.empty())
        log("Configuration " + name + ": unlisted values, each taken as a value its feature does not name: " +
            listed(result.unlistedValues, "; "));
    // Unlike the stops above, this one does not return: the remaining checks still run and the
    // record is still published.
    if (auto problem = checkLaunchUrl(result.config->launchUrl)) stop("Configuration " + name + ": " + *problem);
    // With no icon service the answer is nullopt, which keeps "cannot tell" apart from false, "no
    // such icon".
    const auto knowsIcon = [](const std::string& identifier) -> std::optional<bool> {
        const auto& icons = platform::services().icons;
        return icons ? icons->knowsIconIdentifier(identifier) : std::nullopt;
    };
    for (const auto& problem : checkConfigValues(*result.config, imageFolder_, knowsIcon))
        log("Configuration " + name + ": " + problem);
    sharedConfig = std::move(result.config);
}

}  // namespace twk::core
