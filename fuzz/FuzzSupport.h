#pragma once

// What several fuzz targets set up once per process.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AppServices.h"
#include "core/TarnwickConfig.h"

namespace twk::fuzz {

// A fresh folder of the process's own under the system's temporary folder.
inline std::filesystem::path makeScratchFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("twk-" + name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// `config` as the loaded configuration, and fresh app services.
inline bool installConfiguration(const core::TarnwickConfigData& config) {
    core::TarnwickConfig::sharedConfig = config;
    app::installAppServices(app::AppServices{});
    return true;
}

}  // namespace twk::fuzz
