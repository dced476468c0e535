#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace twk::core {

// Enumerations whose stored form is a text. Each one specialises `EnumCases`
// with its cases in declaration order and their raw texts; `rawValue` and
// `fromRawValue` then convert both ways with exact, case-sensitive matching.
template <class E>
struct EnumCases;

template <class E>
concept RawValueEnum = requires {
    EnumCases<E>::values;
};

// An enumeration of the configuration may hold more values than the app names:
// such an enumeration has a last case `unlisted`, left out of its table, which
// stands for any text the table does not list. `fromRawValue` never gives it
// and its `rawValue` is empty; each reader treats it as its "any other value".
template <class E>
concept KeepsUnlistedValues = RawValueEnum<E> && requires {
    E::unlisted;
};

template <RawValueEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [e, text] : EnumCases<E>::values) {
        if (e == value) return text;
    }
    return {};
}

template <RawValueEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [e, raw] : EnumCases<E>::values) {
        if (raw == text) return e;
    }
    return std::nullopt;
}

template <class E, std::size_t N>
using EnumTable = std::array<std::pair<E, std::string_view>, N>;

// Whether the table lists the cases from the first one in declaration order,
// so that a case's underlying value is its place in the table (and in any
// table kept in step with it).
template <RawValueEnum E>
constexpr bool casesInDeclarationOrder() {
    std::size_t i = 0;
    for (const auto& [e, text] : EnumCases<E>::values) {
        if (static_cast<std::size_t>(e) != i++) return false;
    }
    return true;
}

}  // namespace twk::core
