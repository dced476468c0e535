#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace twk::platform {

// What about the files of the SQLite database `file` keeps every open of it
// from working, found without opening any of them (a FIFO opened for reading
// waits for a writer that never comes, and a journal's open is made on the
// thread that opens the database): anything but a regular file at `file` (a
// link to one is fine), a link there into a folder that is missing or cannot
// be written (no database can be made or changed there), or anything but a
// regular file at its "-journal", "-wal" or "-shm" (a folder there fails
// every write with a disk I/O error). None when nothing is, `file` missing
// included.
std::optional<std::string> databaseFilesDamage(const std::filesystem::path& file);

// Sets the SQLite database `file` aside, so that a person can look at it and
// a new one is made in its place: renames it to "<file>.<label>-<seconds since
// the epoch>" ("-N" added while that name is taken), and the files beside it
// that belong to it ("-journal", "-wal", "-shm") to that name with their
// ending. Links are renamed themselves, never followed. Where only the files
// beside it are there, they alone move. The new path, or none with `error`
// set when the file (or, without it, one beside it) stays.
std::optional<std::filesystem::path> setDatabaseAside(const std::filesystem::path& file, const std::string& label,
                                                      std::string& error);

}  // namespace twk::platform
