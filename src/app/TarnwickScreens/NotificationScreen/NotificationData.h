#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace twk::app {

// What the store keeps of a title or a body, and reads back from its file:
// the start of the text, at most this many bytes, cut at a character. A push
// carries a few kilobytes at most; the file is one anything running as the
// user can write.
inline constexpr std::size_t kStoredTextBytes = 4096;

// One notification on its way into the store and out to the inbox rows.
// `date` is seconds since 1970-01-01 UTC.
struct NotificationData {
    std::optional<std::string> id{};
    std::optional<std::string> title{};
    std::optional<std::string> body{};
    std::optional<bool> isRead{};
    std::optional<std::string> imageUrl{};
    std::optional<std::string> deepLink{};
    std::optional<double> date{};

    // A repeat of the same notification: same title, body and read flag, and
    // dates in the same UTC second (or both absent). Id, picture and link
    // take no part.
    friend bool operator==(const NotificationData& a, const NotificationData& b);
};

// One stored notification as the inbox lists it. `key` is the row's own key
// in the store; mark-read and delete name the row by it.
struct NotificationEntity {
    std::int64_t key = 0;
    std::optional<std::string> id{};
    std::optional<std::string> title{};
    std::optional<std::string> body{};
    bool isRead = false;
    std::optional<std::string> imageUrl{};
    std::optional<std::string> deepLink{};
    std::optional<double> date{};

    NotificationData toNotificationData() const { return {id, title, body, isRead, imageUrl, deepLink, date}; }
    friend bool operator==(const NotificationEntity&, const NotificationEntity&) = default;
};

}  // namespace twk::app
