/*
 * Returns the documents folder once a directory stands at its path, creating it if needed; file
 * system errors give none instead of throwing.
 */
#include "platform/DiskFolders.h"

#include <system_error>

namespace twk::platform {

std::optional<std::filesystem::path> DiskFolders::documentsDirectory() {
    std::error_code ec;
    if (std::filesystem::is_directory(documents_, ec)) return documents_;
    std::filesystem::create_directories(documents_, ec);
    if (ec || !std::filesystem::is_directory(documents_, ec)) return std::nullopt;
    return documents_;
}

}  // namespace twk::platform
