/*
 * Parses JSON text under limits on nesting and on the number of values, refusing excess before
 * anything is built. Two scanners walk the raw bytes, skipping what strings contain, and the parse
 * runs them first: depth, then the count of values, then nlohmann's parser. A separate check
 * measures a value that is already built, keeping its pending nodes on the heap instead of
 * recursing.
 */
#include "platform/values/BoundedJson.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace twk::platform {

// Opening and closing brackets are not matched by kind, so "[}" gives 1 just as "[]" does; whether
// the text is well formed is left to the parser.
std::size_t jsonTextDepth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;  // the escaped character cannot end the string
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    if (deepest > limit) return deepest;
                }
                break;
            case ']':
            case '}':
                // Without this test a stray closing bracket would wrap the unsigned depth round to
                // a huge number.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return deepest;
}

// For {"a":[1,2]} the object, the array and the two numbers make 4; the key "a" adds nothing.
std::size_t jsonTextValues(std::string_view text, std::size_t limit) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // A number, true, false or null: one token of these characters.
    const auto inWord = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
               c == '.';
    };
    std::size_t values = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            // Steps over the closing quote. In a string that never closes, i ends up past the
            // text, which the size tests here and in the loop allow for.
            ++i;
            // A string followed by ":" is a member's key, not a value. The
            // blanks looked past here are looked at once more below: still
            // linear.
            std::size_t next = i;
            while (next < text.size() && isBlank(text[next])) ++next;
            if (next >= text.size() || text[next] != ':') ++values;
        } else if (c == '[' || c == '{') {
            ++values;
            ++i;
        } else if (inWord(c)) {
            ++values;
            while (i < text.size() && inWord(text[i])) ++i;
        } else {
            ++i;
        }
        if (values > limit) return values;
    }
    return values;
}

bool jsonDepthWithin(const nlohmann::json& value, std::size_t maxDepth) {
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        // The pair is copied because pop_back destroys the original. Its depth is the number of
        // containers around the node: with maxDepth 1, [1] passes, while the inner array of [[1]]
        // has depth 1 and fails.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth + 1 > maxDepth) return false;
        for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return true;
}

BoundedJson parseBoundedJson(std::string_view text, std::size_t maxDepth, std::size_t maxValues) {
    BoundedJson result;
    if (jsonTextDepth(text, maxDepth) > maxDepth) {
        result.failure = JsonParseFailure::tooDeep;
        result.message = "JSON nested deeper than " + std::to_string(maxDepth) + " levels";
        return result;
    }
    // No count can exceed the largest size_t, so the default limit skips this second scan.
    if (maxValues != std::numeric_limits<std::size_t>::max() && jsonTextValues(text, maxValues) > maxValues) {
        result.failure = JsonParseFailure::tooManyValues;
        result.message = "JSON of more than " + std::to_string(maxValues) + " values";
        return result;
    }
    auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        result.failure = JsonParseFailure::malformed;
        result.message = "malformed JSON";
        return result;
    }
    // The text "null" also gives a filled optional, holding a JSON null; only a failure leaves it
    // empty.
    result.value = std::move(parsed);
    return result;
}

}  // namespace twk::platform
