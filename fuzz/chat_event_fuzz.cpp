// The chat page's messages over arbitrary text. Its event messages: a decoded
// event encodes to a text that decodes to the same event, a refused one says
// why, and the handler drops what does not decode with a console line. Its
// chat actions (a JSON body posted to the page interface) reach the chat
// module with a chat configured and active. Nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "TarnwickVantlyMurmelSDK/TarnwickVantlyMurmelSDK.h"
#include "VantlyMurmel/VantlyMurmelEventHandler.h"
#include "core/TarnwickCore.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/values/BoundedJson.h"

using namespace twk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::headless::HeadlessPlatform headless;
    static const auto module = [] {
        core::TarnwickConfigData config;
        config.murmelData = core::MurmelData{};
        config.murmelData->active = true;
        config.murmelData->data = core::MurmelWidgetConf{};
        config.murmelData->data->widgetId = "fuzz-widget";
        fuzz::installConfiguration(config);
        return app::TarnwickVantlyMurmelSDK::make();
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto event = app::murmel::EventData::decode(text, &error);
    if (event) {
        const auto again = app::murmel::EventData::decode(event->encode());
        if (!again || *again != *event) std::abort();
        (void)event->toString();
        (void)event->hashCode();
    } else if (error.empty()) {
        std::abort();
    }
    int calls = 0;
    const app::murmel::VantlyMurmelEventHandler handler([&](const std::string&) { ++calls; }, [&] { ++calls; });
    handler.handleEvent(text);
    if (calls > 1) std::abort();

    if (const auto body = platform::parseBoundedJson(text); body.value)
        module->handleNotification({core::NotificationNames::tarnwickInterface, *body.value});
    headless.runUntilIdle();
    headless.presenter->presentations.clear();
    headless.console->clear();
    return 0;
}
