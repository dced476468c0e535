#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace twk::platform {

// How deep arrays and objects may nest in any JSON that comes from outside the
// app (page messages, replies, the settings file, the configuration, scenario
// input). Far below what the stack holds for a recursive copy, dump or
// comparison, far above what any real message needs.
inline constexpr std::size_t kMaxJsonDepth = 256;

// How long the JSON text of one message from a page may be, in bytes. A page
// hands over a file it made (a blob download) as one base64 data URL, which
// is 4/3 of the file: this serves files up to 48 MiB. Each message is parsed
// and copied on the main thread, so a larger one would hold the app's
// memory and its main loop for seconds; it is refused before it is parsed.
inline constexpr std::size_t kMaxPageMessageBytes = 64 * 1024 * 1024;

// How many bytes of page-message texts may wait together to be read and
// handed to their handlers. A page can post messages faster than they are
// read; past this, a further message is dropped before its text is copied
// out of the engine. Two messages of the largest size fit.
inline constexpr std::size_t kMaxPageMessageBytesInFlight = 2 * kMaxPageMessageBytes;

// How many values (arrays, objects, strings, numbers, Booleans and nulls, the
// members' keys not counted) one message from a page may hold. Its text is
// bounded in bytes, but what the text becomes is not: an empty object costs
// 3 bytes of text and some 80 bytes parsed, so 60 MB of them would take gigabytes
// to parse and to free. A million values parse into some 100 MB at most.
inline constexpr std::size_t kMaxPageMessageValues = 1000000;

// The deepest nesting of arrays and objects in `text`, counted without
// parsing (string contents are skipped). Counting stops at `limit + 1`, so the
// answer is exact up to `limit` and "deeper than limit" past it. Linear time.
std::size_t jsonTextDepth(std::string_view text, std::size_t limit = kMaxJsonDepth);

// How many values `text` holds (keys not counted), counted without parsing:
// exact for well-formed JSON. Counting stops at `limit + 1`. Linear time, no
// allocation.
std::size_t jsonTextValues(std::string_view text, std::size_t limit);

// True when `value` nests no deeper than `maxDepth` (a scalar has depth 0).
// Iterative, so it is safe on any value.
bool jsonDepthWithin(const nlohmann::json& value, std::size_t maxDepth = kMaxJsonDepth);

// Why a bounded parse gave nothing.
enum class JsonParseFailure { none, malformed, tooDeep, tooManyValues };

struct BoundedJson {
    std::optional<nlohmann::json> value;
    JsonParseFailure failure = JsonParseFailure::none;
    std::string message;  // empty on success; one line otherwise
};

// Parses `text` when it is well-formed JSON nesting no deeper than `maxDepth`
// and holding at most `maxValues` values. Both are checked before the parser
// builds anything, so no value that could overflow the stack when copied, or
// that would take far more memory than its text, is ever made.
BoundedJson parseBoundedJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth,
                             std::size_t maxValues = std::numeric_limits<std::size_t>::max());

}  // namespace twk::platform
