/*
 * Asks the platform whether the device owner can be verified, shows the prompt, and turns the
 * platform's biometry kinds and error codes into the app's own enums, sentences and reply names.
 * The constructor fixes policy, reason and button titles on one context, which both steps then
 * share. TarnwickBiometric calls canEvaluate first, answered during the call, and evaluate only if
 * that succeeded, answered later through the main queue.
 */
#include "modules/TarnwickBiometric/BiometricIDAuth.h"

#include "platform/Services.h"

namespace twk::app {

std::optional<std::string> errorDescription(BiometricError error) {
    switch (error) {
        case BiometricError::authenticationFailed: return "There was a problem verifying your identity.";
        case BiometricError::userCancel: return "You pressed cancel.";
        case BiometricError::userFallback: return "You pressed password.";
        case BiometricError::biometryNotAvailable: return "Face ID/Touch ID is not available.";
        case BiometricError::biometryNotEnrolled: return "Face ID/Touch ID is not set up.";
        case BiometricError::biometryLockout: return "Face ID/Touch ID is locked.";
        case BiometricError::unknown: break;
    }
    // Reached by unknown and by a value outside the enum, so the result always holds a text.
    return "Face ID/Touch ID may not be configured";
}

// These names go to the page and the start-up unlock, so renaming one changes a reply. errorValue
// dereferences the result untested and relies on it being set.
std::optional<std::string> twkKey(BiometricError error) {
    switch (error) {
        case BiometricError::authenticationFailed: return "authenticationFailed";
        case BiometricError::userCancel: return "userCancel";
        case BiometricError::userFallback: return "userFallback";
        case BiometricError::biometryNotAvailable: return "biometryNotAvailable";
        case BiometricError::biometryNotEnrolled: return "biometryNotEnrolled";
        case BiometricError::biometryLockout: return "biometryLockout";
        case BiometricError::unknown: break;
    }
    return "unknown";
}

std::shared_ptr<BiometricIDAuth> BiometricIDAuth::make() { return make(Args{}); }

std::shared_ptr<BiometricIDAuth> BiometricIDAuth::make(Args args) {
    // The constructor is private, which std::make_shared could not call.
    return std::shared_ptr<BiometricIDAuth>(new BiometricIDAuth(std::move(args)));
}

BiometricIDAuth::BiometricIDAuth(Args args)
    : context_(platform::services().localAuthentication->makeContext()), policy_(args.policy) {
    localizedReason_ = args.localizedReason.value_or("");
    // An absent reason and an empty one both end up with this default.
    if (localizedReason_.empty()) localizedReason_ = "Verify your Identity";
    // The fallback button always has a label.
    context_->setLocalizedFallbackTitle(args.localizedFallbackTitle.value_or(""));
    // showBiometric passes an empty title when the page sent no prompt text; the button then gets
    // the label below.
    if (const auto& title = context_->localizedFallbackTitle(); title && title->empty())
        context_->setLocalizedFallbackTitle("Enter App Password");
    context_->setLocalizedCancelTitle("Cancel");
}

void BiometricIDAuth::canEvaluate(const CheckCompletion& completion) {
    const bool can = context_->canEvaluatePolicy(policy_, error_);
    const auto type = biometricType(context_->biometryType());
    if (!completion) return;
    if (can) completion(true, type, std::nullopt);
    else if (error_) completion(false, type, biometricError(*error_));
    else completion(false, type, std::nullopt);
}

void BiometricIDAuth::evaluate(PromptCompletion completion) {
    // The callback holds this reference, so the context outlives a caller that drops its own
    // pointer while the prompt is up.
    auto self = shared_from_this();
    context_->evaluatePolicy(
        policy_, localizedReason_,
        [self, completion = std::move(completion)](bool success, std::optional<platform::PlatformError> error) {
            // Moves the answer to the main queue, whichever thread the platform calls back on.
            platform::mainQueue().async([self, completion, success, error] {
                if (!completion) return;
                if (success) completion(true, std::nullopt);
                else if (error) completion(false, biometricError(*error));
                else completion(false, std::nullopt);
            });
        });
}

BiometricType BiometricIDAuth::biometricType(int platformType) {
    switch (platformType) {
        case platform::kLABiometryNone: return BiometricType::none;
        case platform::kLABiometryTouchID: return BiometricType::touchID;
        case platform::kLABiometryFaceID: return BiometricType::faceID;
        // checkBiometricStatus reports this kind to the page as "none".
        default: return BiometricType::unknown;
    }
}

BiometricError BiometricIDAuth::biometricError(const platform::PlatformError& error) {
    namespace C = platform::LAErrorCode;
    // Codes have meaning only within their domain; the same number from another one must not pass
    // as, say, userCancel.
    if (error.domain != platform::kLAErrorDomain) return BiometricError::unknown;
    switch (error.code) {
        case C::authenticationFailed: return BiometricError::authenticationFailed;
        case C::userCancel: return BiometricError::userCancel;
        case C::userFallback: return BiometricError::userFallback;
        case C::biometryNotAvailable: return BiometricError::biometryNotAvailable;
        case C::biometryNotEnrolled: return BiometricError::biometryNotEnrolled;
        case C::biometryLockout: return BiometricError::biometryLockout;
        default: return BiometricError::unknown;
    }
}

}  // namespace twk::app
