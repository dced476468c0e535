/*
 * Shows the launch splash and holds the app on it until three flags are true together: the display
 * time is over, the start-up unlock is settled and the core's HTTP login is complete. The free
 * functions turn the configuration into a look, colours and a duration, and the screen builds its
 * nodes from them. Appearing starts the timer and the unlock side by side, while a notification
 * brings in the login flag. The flags are read while the nodes are built, so the final check
 * relies on a new build after each change.
 */
#include "TarnwickScreens/SplashScreen.h"

#include <algorithm>

#include "CommonUIComponents/StatusBarAndBottomNotch.h"
#include "Utils/Colors.h"
#include "Utils/SafeAreaEdges.h"
#include "core/TarnwickConfig.h"
#include "core/TarnwickCore.h"
#include "platform/MainQueue.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "platform/UserDefaults.h"

namespace twk::app {

// The animation wins when both flags are set, and an absent flag counts as false. With
// `splashWithAnimation` absent and `showSplashImage` true the result is the framed image.
SplashLook splashLook(const std::optional<core::TarnwickConfigData>& shared) {
    if (shared && shared->splashWithAnimation.value_or(false)) return SplashLook::animation;
    if (shared && shared->showSplashImage.value_or(false)) return SplashLook::framedImage;
    return SplashLook::fullScreenImage;
}

std::string defaultSplashStatusBarColor() {
    const auto& shared = core::TarnwickConfig::sharedConfig;
    if (!shared) return "";
    switch (splashLook(shared)) {
        case SplashLook::animation: return shared->animationBGColor.value_or("");
        case SplashLook::framedImage: return shared->splashBackgroundColor.value_or("");
        case SplashLook::fullScreenImage: break;
    }
    return shared->statusBarColor.value_or("");
}

// Only an absent colour gets the white fallback; an empty text is returned as it stands.
std::string splashBackgroundColor(SplashLook look, const core::TarnwickConfigData& appConfig) {
    const auto& value = look == SplashLook::animation ? appConfig.animationBGColor : appConfig.splashBackgroundColor;
    return value.value_or("#FFFFFF");
}

double splashDisplaySeconds(const core::TarnwickConfigData& appConfig) {
    // A timing of 7 gives 7.0, an absent one 4.0, and -3 is raised to 0.0.
    return static_cast<double>(std::max<std::int64_t>(appConfig.splashTiming.value_or(4), 0));
}

nlohmann::json startupUnlockFailureReply(const std::optional<std::string>& error) {
    // Each inner pair starts with a text, so the JSON library builds an object. The "error" key is
    // present even without an error, holding null.
    return {{"isSuccess", false}, {"type", "showBiometric"}, {"error", error ? nlohmann::json(*error) : nullptr}};
}

namespace {

ui::Node lookNode(SplashLook look, const core::TarnwickConfigData& appConfig) {
    switch (look) {
        case SplashLook::animation:
            // The packaged animation, looping, over the whole screen; the
            // player draws it at the size it is given.
            return ui::VectorAnimation({.name = kSplashAnimationName, .loop = true})
                .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
                .accessibilityId(kSplashAnimationId);
        case SplashLook::framedImage:
            // Filling keeps the image's proportions, so it can be larger than the frame, and the
            // clip after the frame cuts the excess. In the default 200 x 400 frame a square image
            // is scaled to 400 x 400 and loses 100 on the left and on the right.
            return ui::NamedImage(kSplashImageName)
                .resizable()
                .aspectRatio(ui::ContentMode::fill)
                .frame({.width = static_cast<double>(appConfig.splashIconWidth.value_or(200)),
                        .height = static_cast<double>(appConfig.splashIconHeight.value_or(400)),
                        .alignment = ui::Alignment::center})
                .clipShape({.kind = ui::ShapeKind::roundedRectangle, .cornerRadius = 0})
                .accessibilityId(kSplashImageId);
        case SplashLook::fullScreenImage: break;
    }
    return ui::NamedImage(kSplashImageName)
        .resizable()
        .aspectRatio(ui::ContentMode::fill)
        .clipShape({.kind = ui::ShapeKind::roundedRectangle, .cornerRadius = 0})
        .clipShape({})
        .ignoresSafeArea(ui::allEdges)
        .accessibilityId(kSplashImageId);
}

// Saves the stores, then ends the process.
void endProcess() {
    platform::services().userDefaults->flush();
    platform::services().process->exit(0);
}

}  // namespace

ui::Node SplashScreen::body(ui::Context& cx) const {
    // The arguments only seed these states; the handlers below write to them and later builds read
    // the result.
    auto isSplashEnded = cx.state("isSplashEnded", args.isSplashEnded);
    auto statusBarColor = cx.state("statusBarColor", args.statusBarColor);
    auto showFullSplashImage = cx.state("showFullSplashImage", args.showFullSplashImage);
    // The core's flag as last noticed; its change notice updates it, so a
    // write of the same value is no change.
    auto loginComplete = cx.state("httpAuthenticationComplete", core::TarnwickCore::httpAuthenticationComplete());
    auto endReported = cx.state("endReported", false);

    const core::TarnwickConfigData appConfig = args.appConfig.get();
    // The look comes from the shared configuration, while colours, sizes and timing come from the
    // owner's binding.
    const SplashLook look = splashLook(core::TarnwickConfig::sharedConfig);
    const bool timerDone = isSplashEnded.get();
    const bool unlockDone = args.biometricAuthCompleted.get();
    const bool loginDone = loginComplete.get();

    // Each of the three handlers: a change to true ends the splash when the
    // other two hold as well; only the first such change calls the owner.
    auto endIfAllDone = [onSplashEnded = args.onSplashEnded, endReported, timerDone, unlockDone, loginDone](bool now) {
        // If the timer is done at 4 s, the login at 5 s and the unlock at 6 s, the first two
        // changes stop here and the third goes on. When two flags turn true before the same build,
        // both handlers get past the flag test and `endReported` stops the second.
        if (!now || !(timerDone && unlockDone && loginDone) || endReported.get()) return;
        // Set before the owner is called, so a check that runs during that call already finds it
        // true.
        endReported.set(true);
        if (onSplashEnded) onSplashEnded();
    };

    auto appear = [look, seconds = splashDisplaySeconds(appConfig), isSplashEnded, showFullSplashImage,
                   completed = args.biometricAuthCompleted, unlock = args.startupUnlock] {
        if (look == SplashLook::fullScreenImage) showFullSplashImage.set(true);
        // The timer starts before the unlock, so time spent in the prompt counts towards the
        // display time: 4 s of splash and a 3 s prompt overlap instead of adding up to 7 s.
        platform::mainQueue().asyncAfter(seconds, [isSplashEnded] { isSplashEnded.set(true); });
        if (unlock && unlock->showOnLoad() && !completed.get()) {
            // The answer may arrive before `start` returns, as it does with
            // UnavailableStartupUnlock, so nothing after this call may assume that it is still
            // pending.
            unlock->start(std::nullopt, [completed](bool success, std::optional<std::string> error) {
                if (startupUnlockCountsAsDone(success, error)) {
                    completed.set(true);
                    return;
                }
                // This path leaves `completed` untouched, so a refused unlock does not let the
                // splash end during the delay before the exit.
                core::TarnwickCore::sendDataToWebView(startupUnlockFailureReply(error));
                // No window says why the app ends: the console does.
                platform::log("Start-up unlock not passed (" + error.value_or("no error") + "), so the app ends");
                platform::mainQueue().asyncAfter(kSplashExitDelay, endProcess);
            });
            // Without this return the code below would mark the unlock as done while the prompt is
            // still waiting for an answer.
            return;
        }
        platform::log("Biometric auth not enabled");
        completed.set(true);
    };

    const bool bands = !showFullSplashImage.get();
    const bool bottomPadding = args.showBottomNotchBar && isBottomNotchSupported();
    ui::Node column = ui::VStack(lookNode(look, appConfig));
    if (bottomPadding) column = std::move(column).padding(ui::Edge::bottom);
    column = std::move(column)
                 .accessibilityId(kSplashContentId)
                 .onAppear(appear)
                 .onReceive(core::NotificationNames::httpAuthenticationCompleteChanged,
                            [loginComplete](const platform::Notification& notice) {
                                // A notice without a boolean "value" falls back on the flag the
                                // core holds at that moment.
                                const auto value = notice.userInfo.find("value");
                                loginComplete.set(value != notice.userInfo.end() && value->is_boolean()
                                                      ? value->get<bool>()
                                                      : core::TarnwickCore::httpAuthenticationComplete());
                            })
                 .onChange(loginDone, endIfAllDone)
                 .onChange(unlockDone, endIfAllDone)
                 .onChange(timerDone, endIfAllDone);

    return ui::ZStack(ui::ColorView(colorFromHexString(splashBackgroundColor(look, appConfig)))
                          .accessibilityId(kSplashBackgroundId),
                      std::move(column),
                      StatusBarAndBottomNotch({.showStatusBar = bands && !args.isStatusBarHidden,
                                               .showBottomNotchBar = bands && args.showBottomNotchBar,
                                               .statusBarColor = statusBarColor.binding(),
                                               .bottomNotchColor = statusBarColor.get()}))
        .navigationBarHidden()
        .statusBarHidden(args.isStatusBarHidden)
        .ignoresSafeArea(args.ignoredEdges);
}

}  // namespace twk::app
