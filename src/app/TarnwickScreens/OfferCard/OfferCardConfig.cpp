/*
 * Turns the page's JSON text into an OfferCardConfig, or into nothing if any known key holds a
 * value of the wrong kind. The public entry point limits and parses the text, then decodeConfig
 * walks down through one small decoder per record. Those decoders share a few readers that return
 * an empty optional for an absent value and throw Reject for a wrong one. The throw passes through
 * every level to the single catch at the entry point, so no half-filled record gets out. The same
 * tables serve reading raw texts and writing them back.
 */
#include "TarnwickScreens/OfferCard/OfferCardConfig.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/values/BoundedJson.h"

namespace twk::app {

namespace {

using nlohmann::json;

// Compares whole texts in table order, so case and surrounding spaces matter: "small" or "SMALL "
// finds nothing.
template <class E, std::size_t N>
std::optional<E> fromRaw(std::string_view raw, const std::pair<E, const char*> (&table)[N]) {
    for (const auto& [value, text] : table)
        if (raw == text) return value;
    return std::nullopt;
}

// The empty text is reached only by a value without a table row, so a new enumerator needs a row
// here as well.
template <class E, std::size_t N>
const char* toRaw(E value, const std::pair<E, const char*> (&table)[N]) {
    for (const auto& [v, text] : table)
        if (v == value) return text;
    return "";
}

constexpr std::pair<OfferCardContentType, const char*> kContentTypes[] = {{OfferCardContentType::video, "VIDEO"},
                                                                          {OfferCardContentType::image, "IMAGE"}};
constexpr std::pair<OfferCardPosition, const char*> kPositions[] = {{OfferCardPosition::left, "LEFT"},
                                                                    {OfferCardPosition::right, "RIGHT"}};
constexpr std::pair<OfferCardSize, const char*> kSizes[] = {{OfferCardSize::fullScreen, "FULL_SCREEN"},
                                                            {OfferCardSize::fullWidth, "FULL_WIDTH"},
                                                            {OfferCardSize::small, "SMALL"}};

// Thrown inside the decoder only: any wrong kind ends the whole decode.
struct Reject {};

// The value under `key`, or null when the key is missing or holds null.
const json* present(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// An array or a number must be refused explicitly: find() on a non-object just reports the key as
// missing, and the value would pass for a record with every field absent.
const json& requireObject(const json& value) {
    if (!value.is_object()) throw Reject{};
    return value;
}

std::optional<std::string> text(const json& object, const char* key) {
    const json* v = present(object, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw Reject{};
    return v->get<std::string>();
}

// A JSON number with a whole value in the signed 64-bit range (2.0 counts as
// whole; 2.5, a text or a Boolean do not).
std::optional<std::int64_t> wholeNumber(const json& object, const char* key) {
    const json* v = present(object, key);
    if (!v) return std::nullopt;
    // The library counts unsigned numbers as integers too, and its parser stores non-negative ones
    // as unsigned. The second test therefore leaves only negative input such as -5 here, while 5
    // goes to the range check below.
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        // Without this check a value above the signed maximum would turn negative in the cast.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw Reject{};
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        constexpr double kTwoTo63 = 9223372036854775808.0;
        // The upper bound is exclusive because 2^63 is exact as a double but one too large for the
        // result, while -2^63 still fits. 2.0 passes and gives 2; 2.5 differs from its truncation
        // 2 and is refused. Casting an out-of-range double would be undefined behaviour.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -kTwoTo63 || d >= kTwoTo63) throw Reject{};
        return static_cast<std::int64_t>(d);
    }
    throw Reject{};
}

// An absent key gives an empty optional, but a text that is not in the table rejects the whole
// description instead of counting as absent.
template <class E, std::size_t N>
std::optional<E> enumeration(const json& object, const char* key, const std::pair<E, const char*> (&table)[N]) {
    const auto raw = text(object, key);
    if (!raw) return std::nullopt;
    auto value = fromRaw(*raw, table);
    if (!value) throw Reject{};
    return value;
}

// Runs the decoder only for a value that is present, so a missing record stays distinct from an
// empty one: no "card" key gives no CardConfig, "card": {} gives one with every field absent.
template <class R, class Decode>
std::optional<R> record(const json& object, const char* key, Decode decode) {
    const json* v = present(object, key);
    if (!v) return std::nullopt;
    return decode(requireObject(*v));
}

OfferSchedule decodeSchedule(const json& o) { return {wholeNumber(o, "duration"), text(o, "unit")}; }

// The values are matched to the struct's fields by position, and all four have the same type, so a
// changed order in either place would still compile and mix up the texts.
OfferCardActionButton decodeButton(const json& o) {
    return {text(o, "url"), text(o, "text"), text(o, "textColor"), text(o, "bgColor")};
}

OfferCardAction decodeAction(const json& o) {
    OfferCardAction a;
    a.url = text(o, "url");
    a.button = record<OfferCardActionButton>(o, "button", decodeButton);
    return a;
}

OfferCardContent decodeContent(const json& o) {
    OfferCardContent c;
    c.type = enumeration(o, "type", kContentTypes);
    c.url = text(o, "url");
    return c;
}

CardConfig decodeCard(const json& o) {
    CardConfig c;
    c.size = enumeration(o, "size", kSizes);
    c.position = enumeration(o, "position", kPositions);
    c.bgColor = text(o, "bgColor");
    c.content = record<OfferCardContent>(o, "content", decodeContent);
    return c;
}

OfferCardConfig decodeConfig(const json& o) {
    OfferCardConfig c;
    c.id = text(o, "id");
    c.action = record<OfferCardAction>(o, "action", decodeAction);
    c.card = record<CardConfig>(o, "card", decodeCard);
    c.schedule = record<OfferSchedule>(o, "schedule", decodeSchedule);
    return c;
}

}  // namespace

std::optional<OfferCardContentType> offerCardContentTypeFromRaw(std::string_view raw) {
    return fromRaw(raw, kContentTypes);
}
std::optional<OfferCardPosition> offerCardPositionFromRaw(std::string_view raw) { return fromRaw(raw, kPositions); }
std::optional<OfferCardSize> offerCardSizeFromRaw(std::string_view raw) { return fromRaw(raw, kSizes); }
const char* rawValue(OfferCardContentType value) { return toRaw(value, kContentTypes); }
const char* rawValue(OfferCardPosition value) { return toRaw(value, kPositions); }
const char* rawValue(OfferCardSize value) { return toRaw(value, kSizes); }

std::optional<OfferCardConfig> getOfferCardConfig(const std::optional<std::string>& jsString) {
    // The length is checked before parsing, so an oversized text costs no parse; exactly 65536
    // bytes are still accepted.
    if (!jsString || jsString->size() > kMaxOfferCardTextBytes) return std::nullopt;
    auto parsed = platform::parseBoundedJson(*jsString, kMaxOfferCardDepth);
    // The root needs the same object test as nested records, or the text [] would decode to an
    // empty card.
    if (!parsed.value || !parsed.value->is_object()) return std::nullopt;
    try {
        return decodeConfig(*parsed.value);
    } catch (const Reject&) {
        return std::nullopt;
    }
}

}  // namespace twk::app
