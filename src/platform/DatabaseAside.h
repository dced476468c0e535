#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace twk::platform {

// What about the SQLite database `file` itself keeps every open of it from
// working, found without opening it (a FIFO opened for reading waits for a
// writer that never comes): anything but a regular file at `file` (a link to
// one is fine), or a link there into a folder that is missing or cannot be
// written (no database can be made or changed there). None when nothing is,
// `file` missing included. The files beside it are judged apart (see
// setWrongFilesBesideAside).
std::optional<std::string> databaseFileDamage(const std::filesystem::path& file);

// A file beside a database where SQLite keeps its journal, log or shared
// memory ("-journal", "-wal", "-shm") that is anything but a regular file: a
// FIFO there holds every open, and the thread that opens, for good; a folder
// fails every write with a disk I/O error. Such a thing holds none of the
// database (a rollback journal or a log that was a FIFO or a folder kept no
// page, so the database is as last committed without it), and is set aside on
// its own, leaving the database where it is.
struct WrongFileBeside {
    std::filesystem::path file;                  // where it was
    std::string kind;                            // "a FIFO", "a folder", ...
    std::optional<std::filesystem::path> aside;  // where it went; none when it stays
    std::string error;                           // why it stays
};

// Renames every wrong file beside the SQLite database `file` to
// "<its name>.<label>-<seconds since the epoch>" ("-N" added while that name
// is taken), never under a name SQLite would take for a file of a database.
// Nothing is opened. Stops at the first one that cannot be moved: the last
// entry then has no `aside`, and the database must not be opened.
std::vector<WrongFileBeside> setWrongFilesBesideAside(const std::filesystem::path& file, const std::string& label);

// Sets the SQLite database `file` aside, so that a person can look at it and
// a new one is made in its place: renames it to "<file>.<label>-<seconds since
// the epoch>" ("-N" added while that name is taken), and the regular files
// beside it that belong to it ("-journal", "-wal", "-shm") to that name with
// their ending. Anything else there goes on its own (as
// setWrongFilesBesideAside moves it): the kept database never has a FIFO or a
// folder as its journal, which would hold whoever opens it to look. Links are
// renamed themselves, never followed. Where only the files beside it are
// there, they alone move. The new path, or none with `error` set when the
// file (or, without it, one beside it) stays.
std::optional<std::filesystem::path> setDatabaseAside(const std::filesystem::path& file, const std::string& label,
                                                      std::string& error);

}  // namespace twk::platform
