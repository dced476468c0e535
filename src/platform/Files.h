#pragma once

#include <filesystem>
#include <optional>

namespace twk::platform {

// The app's own folders on disk.
class AppFolders {
public:
    virtual ~AppFolders() = default;
    // The app's documents folder (made when missing); none when it cannot be had.
    virtual std::optional<std::filesystem::path> documentsDirectory() = 0;
};

// Shows a file to the user: in the app when it can draw it, otherwise with
// the system's default application. Main thread only.
class DocumentPreview {
public:
    virtual ~DocumentPreview() = default;
    virtual void present(const std::filesystem::path& file, bool animated) = 0;
};

}  // namespace twk::platform
