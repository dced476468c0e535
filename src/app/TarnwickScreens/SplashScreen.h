#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppServices.h"
#include "TarnwickScreens/StartupUnlock.h"
#include "core/TarnwickConfigData.h"
#include "ui/Ui.h"

namespace twk::app {

// The three looks of the splash, chosen from the loaded configuration.
enum class SplashLook { animation, framedImage, fullScreenImage };
SplashLook splashLook(const std::optional<core::TarnwickConfigData>& shared);

// The band colour the splash starts with: `animationBGColor` in the animation
// look, `splashBackgroundColor` in the framed-image look, else
// `statusBarColor`; "" when absent or no configuration is loaded.
std::string defaultSplashStatusBarColor();

// The splash's background colour text: `animationBGColor` in the animation
// look, else `splashBackgroundColor`; "#FFFFFF" when absent.
std::string splashBackgroundColor(SplashLook look, const core::TarnwickConfigData& appConfig);

// The splash's display time in seconds: `splashTiming` (4 when absent), 0 for
// a negative value.
double splashDisplaySeconds(const core::TarnwickConfigData& appConfig);

// The packaged splash animation (`<resources>/splash_animation.json`).
inline constexpr const char* kSplashAnimationName = "splash_animation";

// The first screen of every launch. Shows one of the three looks while a
// display timer, the start-up unlock and the wait for the core's HTTP-login
// flag run side by side; calls `onSplashEnded` once, at the change of
// whichever of the three comes true last. A failed unlock sends the page a
// failure reply and ends the process half a second later (the stores saved
// first).
struct SplashScreen : ui::View {
    struct Args {
        platform::EdgeSet ignoredEdges{};
        bool showBottomNotchBar = false;
        ui::Binding<core::TarnwickConfigData> appConfig{};
        // The owner's state; the splash sets it true, never back to false.
        ui::Binding<bool> biometricAuthCompleted{};
        bool isStatusBarHidden = false;
        std::function<void()> onSplashEnded{};
        bool isSplashEnded = false;
        std::string statusBarColor = defaultSplashStatusBarColor();
        bool showFullSplashImage = false;
        std::shared_ptr<StartupUnlock> startupUnlock = appServices().startupUnlock;
    };
    explicit SplashScreen(Args args) : args(std::move(args)) {}
    ui::Node body(ui::Context& context) const override;
    Args args;
};

// The start-up unlock's failure reply to the page.
nlohmann::json startupUnlockFailureReply(const std::optional<std::string>& error);

// Seconds between a failed start-up unlock and the end of the process.
inline constexpr double kSplashExitDelay = 0.5;

// Accessibility ids.
inline constexpr const char* kSplashBackgroundId = "splashBackground";
inline constexpr const char* kSplashContentId = "splashContent";
inline constexpr const char* kSplashImageId = "splashImage";
inline constexpr const char* kSplashAnimationId = "splashAnimation";
inline constexpr const char* kSplashImageName = "splashimg";

}  // namespace twk::app
