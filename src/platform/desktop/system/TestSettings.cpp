/*
 * Turns two environment variables into test settings: a queue of scripted alert answers, and the
 * path of a file for opened URLs. A script goes from file to bounded JSON to DialogScript,
 * stopping at the first failure with a reason in the caller's error string. The answers are then
 * used up from the front by next(), so the script object itself holds the position. appendLine
 * stands apart from the parsing and adds one line to a given file.
 */
#include "platform/desktop/system/TestSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Console.h"
#include "platform/values/BoundedJson.h"

namespace twk::platform::desktop {

std::optional<DialogAnswer> DialogScript::next() {
    if (answers.empty()) return std::nullopt;
    DialogAnswer answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

// Both keys are optional: {} gives a script that records nothing and has no answers. One bad entry
// refuses the whole script, so a half-read one is never returned.
std::optional<DialogScript> parseDialogScript(const nlohmann::json& json, std::string& error) {
    if (!json.is_object()) {
        error = "the script must be a JSON object";
        return std::nullopt;
    }
    DialogScript script;
    if (auto it = json.find("record"); it != json.end()) {
        if (!it->is_string()) {
            error = "\"record\" must be a text";
            return std::nullopt;
        }
        script.record = it->get<std::string>();
    }
    if (auto it = json.find("answers"); it != json.end()) {
        if (!it->is_array()) {
            error = "\"answers\" must be an array";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < it->size(); ++i) {
            const auto& entry = (*it)[i];
            const std::string where = "answers[" + std::to_string(i) + "]";
            DialogAnswer answer;
            if (entry.is_string()) {
                answer.action = entry.get<std::string>();
            } else if (entry.is_object() && ((entry.contains("action") && entry["action"].is_string()) ||
                                             (entry.contains("button") && entry["button"].is_number_unsigned()))) {
                // The branch was entered because one of the two keys has the right type; the other
                // may still be wrong. {"action": "OK", "button": -1} gets in by its action and is
                // refused at the button check.
                if (entry.contains("action")) {
                    if (!entry["action"].is_string()) {
                        error = where + ".action must be a text";
                        return std::nullopt;
                    }
                    answer.action = entry["action"].get<std::string>();
                }
                if (entry.contains("button")) {
                    if (!entry["button"].is_number_unsigned()) {
                        error = where + ".button must be a whole number from 0";
                        return std::nullopt;
                    }
                    answer.button = entry["button"].get<std::size_t>();
                }
                if (auto fields = entry.find("fields"); fields != entry.end()) {
                    if (!fields->is_array()) {
                        error = where + ".fields must be an array of texts";
                        return std::nullopt;
                    }
                    for (const auto& text : *fields) {
                        if (!text.is_string()) {
                            error = where + ".fields must be an array of texts";
                            return std::nullopt;
                        }
                        answer.fieldTexts.push_back(text.get<std::string>());
                    }
                }
            } else {
                error = where + " must be a button title or an object with a text \"action\" or a \"button\" place";
                return std::nullopt;
            }
            script.answers.push_back(std::move(answer));
        }
    }
    return script;
}

// Puts the file's name before a parse error, so a bad third answer reads "FILE: answers[2] must be
// ...".
std::optional<DialogScript> loadDialogScript(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    const auto json = parseBoundedJson(text.str());
    if (json.failure == JsonParseFailure::tooDeep) {
        error = file.string() + ": " + json.message;
        return std::nullopt;
    }
    if (!json.value) {
        error = file.string() + " is not valid JSON";
        return std::nullopt;
    }
    auto script = parseDialogScript(*json.value, error);
    if (!script) error = file.string() + ": " + error;
    return script;
}

// Absent and empty differ here: absent means no test mode, while an empty script means test mode
// with next() giving nothing from the first alert on. An empty variable counts as not set.
std::optional<DialogScript> dialogScriptFromEnvironment(Console& console) {
    const char* value = std::getenv(kDialogAnswersVariable);
    if (!value || !*value) return std::nullopt;
    std::string error;
    if (auto script = loadDialogScript(value, error)) return script;
    console.log(std::string("Test dialogs: ") + error + "; every alert takes its closing answer");
    return DialogScript{};
}

std::optional<std::filesystem::path> openUrlRecordFromEnvironment() {
    const char* value = std::getenv(kOpenUrlRecordVariable);
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

// O_APPEND puts each write at the file's current end, so earlier lines stay. The mode 0600 applies
// only when this call creates the file.
bool appendLine(const std::filesystem::path& file, const std::string& line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    const char* data = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            // Interrupted before anything was written: the same bytes are tried again.
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // A write may take fewer bytes than asked: if 3 of 4 go out, the next round sends the last
        // one.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && ok;
}

}  // namespace twk::platform::desktop
