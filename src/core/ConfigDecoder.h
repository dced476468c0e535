#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TarnwickConfigData.h"

namespace twk::core {

// Where a configuration went wrong: the JSON path of the offending value
// ("$.stickyFooter.data[1].tabs[0].icon"; "$" is the whole document, empty
// for a file that is not JSON at all) and what was expected there.
struct ConfigProblem {
    std::string path;
    std::string message;
};

struct ConfigDecodeResult {
    std::optional<TarnwickConfigData> config;  // present exactly when decoding succeeded
    std::optional<ConfigProblem> error;        // the first problem found, when it failed
    std::vector<std::string> unknownKeys;      // paths of keys no record knows (their values are not read)
    std::vector<std::string> repeatedKeys;     // paths of keys an object has more than once (the last value counts)
    // Enumeration texts no case lists, kept as the case `unlisted`, in document
    // order: "$.path is the string \"x\" (listed: \"a\", \"b\")".
    std::vector<std::string> unlistedValues;
};

// Strict decoding of the configuration record: every value must have its
// field's type (a Boolean is never a number, "true" is never true), an
// enumeration value must be a text, a required field must be present and not
// null; a null optional field counts as absent. A text that is none of its
// enumeration's raw texts loads as the case `unlisted` and is collected; so
// are keys that no record knows. Never throws.
ConfigDecodeResult decodeConfig(const nlohmann::json& root);

struct AppIdentityDecodeResult {
    std::optional<AppIdentity> identity;  // absent without the block (or when it failed)
    std::optional<ConfigProblem> error;   // the block's first problem
    std::vector<std::string> unknownKeys;
};

// The "appIdentity" block of a whole document alone, as strictly as
// decodeConfig reads it, whatever the rest of the document holds.
AppIdentityDecodeResult decodeAppIdentity(const nlohmann::json& root);

// Parses `text` as JSON, then decodes it. Text that is not JSON gives a
// problem with an empty path and the parser's position and reason; so does a
// NUL byte anywhere (named by its byte offset) and nesting deeper than
// platform::kMaxJsonDepth. A number too large for a double is a problem at its
// path, quoted in short with its line and column. A key repeated in one
// object keeps its last value and is listed in `repeatedKeys`.
ConfigDecodeResult parseConfig(std::string_view text);

// The path of member `key` under `parent`: ".key" for plain identifiers,
// otherwise a bracketed JSON string (["odd key"]).
std::string jsonPathMember(const std::string& parent, std::string_view key);

// How a loader line shows a value it names: a string as JSON (escaped, cut
// after 40 bytes with "..."), other values by kind ("the number 5", "an array").
std::string quotedValue(const nlohmann::json& value);

}  // namespace twk::core
