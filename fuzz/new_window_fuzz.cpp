// A page's request for a new window ("openNewWindow" data): decoded whole or
// not at all, and its closing rules searched in an address (the first line of
// the input) under the pattern engine's time limit. Nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TarnwickScreens/NewWindowScreen.h"
#include "Utils/NewWindowConfig.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace twk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::headless::HeadlessPlatform headless;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string address =
        newline == std::string::npos ? std::string("https://example.test/done") : input.substr(0, newline);
    const std::string request = newline == std::string::npos ? input : input.substr(newline + 1);

    const auto config = app::getNewWindowConfig(request);
    if (config != app::getNewWindowConfig(request)) std::abort();
    (void)app::matchCloseWindowUrl(address, config);
    headless.console->clear();
    return 0;
}
