#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TarnwickScreens/NotificationScreen/CoreDataNotificationService.h"
#include "TarnwickScreens/NotificationScreen/NotificationScreenViewModel.h"
#include "app/support/AppServicesScope.h"

namespace twk::app::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "twk-inbox-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The store over a real SQLite file in a temporary folder, on the headless platform.
class InboxTest : public ::testing::Test {
protected:
    std::shared_ptr<CoreDataNotificationService> open() {
        service =
            std::make_shared<CoreDataNotificationService>(std::make_shared<CoreDataManager>("Tarnwick", folder.path()));
        // The store opens its file on first use; these tests look at the file
        // as the app left it once it had used the store.
        service->coreDataManager().isOpen();
        return service;
    }
    fs::path storeFile() const { return folder.path() / "Tarnwick.sqlite"; }
    std::vector<std::string> lines() const { return scope.platform().console->lines(); }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& e : service->fetchNotifications()) out.push_back(e.title.value_or("<none>"));
        return out;
    }
    static NotificationData record(std::string title, double date, std::optional<std::string> id = std::nullopt) {
        return NotificationData{.id = id ? id : std::optional<std::string>("id-" + title + "-" + std::to_string(date)),
                                .title = std::move(title),
                                .body = "body",
                                .isRead = false,
                                .imageUrl = "",
                                .deepLink = "",
                                .date = date};
    }

    mutable AppServicesScope scope;
    TemporaryFolder folder;
    std::shared_ptr<CoreDataNotificationService> service;
};

}  // namespace twk::app::testing
