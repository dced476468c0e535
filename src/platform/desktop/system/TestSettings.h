#pragma once

#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace twk::platform {
class Console;
}

namespace twk::platform::desktop {

// Settings that let end-to-end tests drive the desktop adapters: with them set,
// nothing is shown or launched, and what would have been is written to a file.
//
// TWK_TEST_DIALOG_ANSWERS names a JSON file of scripted alert answers:
//   {"record": "/tmp/dialogs.jsonl",
//    "answers": ["OK", {"action": "OK", "fields": ["Alice"]}, {"action": "Cancel"}]}
// Alerts are answered in order; an answer is the title of the button to tap
// (a bare text is short for {"action": text}) and the texts typed into the
// alert's fields. {"button": 0, "fields": [...]} taps a button by its place
// instead (from 0, in the order the alert lists them), for alerts whose titles
// come from a translation table. Every presentation is appended to "record" as
// one JSON line.
inline constexpr const char* kDialogAnswersVariable = "TWK_TEST_DIALOG_ANSWERS";
// TWK_TEST_OPEN_URL_RECORD names a file to which every URL handed to the system
// is appended, one line each, instead of launching an application.
inline constexpr const char* kOpenUrlRecordVariable = "TWK_TEST_OPEN_URL_RECORD";

struct DialogAnswer {
    std::string action;                   // the title of the button tapped
    std::vector<std::string> fieldTexts;  // in field order; missing ones keep the field's own text
    std::optional<std::size_t> button{};  // when set, the button at this place, whatever its title
};

struct DialogScript {
    std::deque<DialogAnswer> answers;
    std::filesystem::path record;  // empty: nothing is recorded

    // The next answer, taken off the script; absent once it has run out.
    std::optional<DialogAnswer> next();
};

// Reads a script from its JSON form. Malformed input gives absent and `error`.
std::optional<DialogScript> parseDialogScript(const nlohmann::json& json, std::string& error);
std::optional<DialogScript> loadDialogScript(const std::filesystem::path& file, std::string& error);

// The script named by TWK_TEST_DIALOG_ANSWERS; absent when the variable is not
// set. A script that cannot be read still switches test mode on (a test run
// must never wait on a real dialog): it answers nothing and says why on the
// console.
std::optional<DialogScript> dialogScriptFromEnvironment(Console& console);
// The file named by TWK_TEST_OPEN_URL_RECORD, absent when it is not set.
std::optional<std::filesystem::path> openUrlRecordFromEnvironment();

// Appends `line` and a newline to `file` in one write and flushes it, so a
// test that polls the file never reads half a line. False when that fails.
bool appendLine(const std::filesystem::path& file, const std::string& line);

}  // namespace twk::platform::desktop
