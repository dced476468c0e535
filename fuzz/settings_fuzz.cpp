// The settings file as found on disk: arbitrary bytes. A file that loads is
// read through every typed reader and comes back the same after a save; a
// file that does not is kept aside byte for byte and the store starts empty.
// A text from outside is saved with the rest. Nothing may crash and nothing
// may be lost.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "platform/UserDefaults.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace twk;
namespace fs = std::filesystem;

namespace {

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::headless::HeadlessPlatform headless;
    static const fs::path folder = fuzz::makeScratchFolder("settings-fuzz");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    const fs::path file = folder / "settings.json";
    std::ofstream(file, std::ios::binary) << bytes;

    nlohmann::json loaded;
    {
        platform::FileUserDefaults store(file, *headless.console, nullptr);
        loaded = store.snapshot();
        if (!loaded.is_object()) std::abort();
        for (const auto& [key, value] : loaded.items()) {
            (void)store.boolValue(key);
            (void)store.integer(key);
            (void)store.doubleValue(key);
            (void)store.string(key);
            (void)store.date(key);
            (void)store.array(key);
            (void)store.dictionary(key);
        }
        // A save and a second load give the same content, plus two changes:
        // one of them the same bytes as a text from outside.
        store.setBool("fuzz.touched", true);
        store.setString("fuzz.text", bytes);
    }
    bool keptAside = false;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("settings.json.corrupt-", 0) != 0) continue;
        if (contentOf(entry.path()) != bytes) std::abort();
        keptAside = true;
    }
    {
        platform::FileUserDefaults again(file, *headless.console, nullptr);
        auto expected = keptAside ? nlohmann::json::object() : loaded;
        expected["fuzz.touched"] = true;
        // Bytes that are not UTF-8 are saved as U+FFFD.
        expected["fuzz.text"] =
            nlohmann::json::parse(nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (again.snapshot() != expected) std::abort();
    }
    headless.console->clear();
    return 0;
}
