// Outside text on its way into the inbox's store (a push payload's title,
// body, picture and link, split at 0x1F; an empty title or body is absent):
// whatever is stored reads back byte for byte, and a record without title
// and body is refused. Nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TarnwickScreens/NotificationScreen/CoreDataNotificationService.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace twk;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::headless::HeadlessPlatform headless;
    static const fs::path folder = fuzz::makeScratchFolder("inbox-fuzz");
    static app::CoreDataNotificationService store(std::make_shared<app::CoreDataManager>("Tarnwick", folder));
    static long runs = 0;

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields(1);
    for (char c : input) {
        if (c == '\x1f' && fields.size() < 4) fields.emplace_back();
        else fields.back() += c;
    }
    fields.resize(4);
    const std::string id = "fuzz-" + std::to_string(++runs);
    // An empty title or body stands for an absent one.
    const auto text = [](const std::string& field) {
        return field.empty() ? std::nullopt : std::optional<std::string>(field);
    };
    const app::NotificationData record{.id = id,
                                       .title = text(fields[0]),
                                       .body = text(fields[1]),
                                       .isRead = false,
                                       .imageUrl = fields[2],
                                       .deepLink = fields[3],
                                       .date = 1e9 + static_cast<double>(runs)};
    using Outcome = app::CoreDataNotificationService::InsertOutcome;
    const auto outcome = store.insertNotification(record);
    if ((!record.title && !record.body) != (outcome == Outcome::noContent)) std::abort();
    for (const auto& entity : store.fetchNotifications()) {
        if (entity.id == id) {
            if (outcome != Outcome::inserted) std::abort();
            if (entity.title != record.title || entity.body != record.body || entity.imageUrl != record.imageUrl ||
                entity.deepLink != record.deepLink)
                std::abort();
        }
        store.deleteNotification(entity);
    }
    headless.console->clear();
    return 0;
}
