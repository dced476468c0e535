// Configuration text from outside: parsing and strict decoding must never
// crash, and always answer either a record or exactly one problem.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/ConfigDecoder.h"
#include "core/TarnwickCore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = twk::core::parseConfig(text);
    if (result.config.has_value() == result.error.has_value()) std::abort();
    if (result.error && (!result.unknownKeys.empty() || !result.repeatedKeys.empty())) std::abort();
    // Page texts reach the reply writer and the escaper the same way.
    (void)twk::core::escaped(text);
    (void)twk::core::jsonForScript(nlohmann::json{{"value", std::string(text)}});
    return 0;
}
