#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace twk::platform {

// Sets the SQLite database `file` aside, so that a person can look at it and
// a new one is made in its place: renames it to "<file>.<label>-<seconds since
// the epoch>" ("-N" added while that name is taken), and the files beside it
// that belong to it ("-journal", "-wal", "-shm") to that name with their
// ending. The new path, or none with `error` set when the file stays.
std::optional<std::filesystem::path> setDatabaseAside(const std::filesystem::path& file, const std::string& label,
                                                      std::string& error);

}  // namespace twk::platform
