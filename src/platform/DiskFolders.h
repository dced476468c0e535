#pragma once

#include <filesystem>
#include <optional>

#include "platform/Files.h"

namespace twk::platform {

// The app's folders at fixed places on disk: the documents folder is made on
// demand (with any missing parents).
class DiskFolders final : public AppFolders {
public:
    explicit DiskFolders(std::filesystem::path documents) : documents_(std::move(documents)) {}
    std::optional<std::filesystem::path> documentsDirectory() override;

private:
    std::filesystem::path documents_;
};

}  // namespace twk::platform
