#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/support/AppFixture.h"
#include "core/TarnwickConfig.h"

namespace twk::app::testing {

namespace fs = std::filesystem;

// The app fixture (a fresh shared blob utility among its app services) with a
// fresh documents folder, downloads switched on or off, and small helpers to
// read what landed on disk and in the saved-download list.
class DownloadsTest : public ::testing::Test {
protected:
    void switchDownloads(bool on) {
        core::DownloadFileManager record;
        record.enable = on;
        f.config().downloadFileManager = record;
    }
    fs::path documents() { return *f.platform.folders->documentsDirectory(); }
    fs::path downloadsFolder() { return documents() / "Downloads"; }
    fs::path scratch() { return f.platform.folders->root(); }

    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    std::vector<std::string> filesIn(const fs::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    nlohmann::json savedList() {
        return f.platform.defaults->object("saveDownloadFilesData").value_or(nlohmann::json());
    }
    std::vector<std::string> savedNames() {
        std::vector<std::string> names;
        const auto list = savedList();
        if (list.is_array())
            for (const auto& e : list) names.push_back(e.value("fileName", std::string("<none>")));
        return names;
    }
    // Stores a saved-download list of these names, times 1000, 1001, ...
    void storeList(const std::vector<std::string>& names) {
        nlohmann::json list = nlohmann::json::array();
        double t = 1000;
        for (const auto& n : names) list.push_back({{"fileName", n}, {"time", {{"$date", t++}}}});
        f.platform.defaults->set("saveDownloadFilesData", list);
    }

    AppFixture f;
};

}  // namespace twk::app::testing
