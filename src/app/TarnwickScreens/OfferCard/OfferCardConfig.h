#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace twk::app {

// An offer card, described wholly by the page as JSON text. Every field is
// optional: absent means the key was missing or null. Readers apply their own
// defaults; decoding applies none.

enum class OfferCardContentType { video, image };
enum class OfferCardPosition { left, right };
enum class OfferCardSize { fullScreen, fullWidth, small };

// Exact, case-sensitive raw texts ("VIDEO", "LEFT", "FULL_SCREEN", ...).
std::optional<OfferCardContentType> offerCardContentTypeFromRaw(std::string_view raw);
std::optional<OfferCardPosition> offerCardPositionFromRaw(std::string_view raw);
std::optional<OfferCardSize> offerCardSizeFromRaw(std::string_view raw);
const char* rawValue(OfferCardContentType value);
const char* rawValue(OfferCardPosition value);
const char* rawValue(OfferCardSize value);

struct OfferSchedule {
    std::optional<std::int64_t> duration{};
    std::optional<std::string> unit{};
    friend bool operator==(const OfferSchedule&, const OfferSchedule&) = default;
};

struct OfferCardActionButton {
    std::optional<std::string> url{};  // decoded and kept; the action opens OfferCardAction::url
    std::optional<std::string> text{};
    std::optional<std::string> textColor{};
    std::optional<std::string> bgColor{};
    friend bool operator==(const OfferCardActionButton&, const OfferCardActionButton&) = default;
};

struct OfferCardAction {
    std::optional<std::string> url{};
    std::optional<OfferCardActionButton> button{};
    friend bool operator==(const OfferCardAction&, const OfferCardAction&) = default;
};

struct OfferCardContent {
    std::optional<OfferCardContentType> type{};
    std::optional<std::string> url{};
    friend bool operator==(const OfferCardContent&, const OfferCardContent&) = default;
};

struct CardConfig {
    std::optional<OfferCardSize> size{};
    std::optional<OfferCardPosition> position{};
    std::optional<std::string> bgColor{};
    std::optional<OfferCardContent> content{};
    friend bool operator==(const CardConfig&, const CardConfig&) = default;
};

struct OfferCardConfig {
    std::optional<std::string> id{};
    std::optional<OfferCardAction> action{};
    std::optional<CardConfig> card{};
    std::optional<OfferSchedule> schedule{};
    friend bool operator==(const OfferCardConfig&, const OfferCardConfig&) = default;
};

// The longest description text read, and how deep it may nest. A real card is
// a few hundred bytes four levels deep; anything far past that is refused
// before it is parsed.
inline constexpr std::size_t kMaxOfferCardTextBytes = 64 * 1024;
inline constexpr std::size_t kMaxOfferCardDepth = 32;

// Decodes the page's description, all or nothing: keys matched exactly, null
// taken as absent, unknown keys ignored at every level, a value of the wrong
// kind anywhere (a number for a text, "small" for "SMALL", 2.5 for a whole
// number) gives no record. Never logs, never throws; no state.
std::optional<OfferCardConfig> getOfferCardConfig(const std::optional<std::string>& jsString);

}  // namespace twk::app
