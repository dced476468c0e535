/*
 * Turns page capture requests into grant, deny or prompt and checks the results against a headless
 * platform. Each test builds its own HeadlessPlatform first and sets device states or leaves them
 * undetermined. It then calls manageAppPermission with a callback that records the decision. Known
 * states must decide before the call returns. Undetermined states raise prompts, and the decision
 * waits until the test answers them. The prompts list and the main queue's pending count show what
 * was asked and that the decision was not handed to another thread.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Utils/PagePermissions.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace twk::app;
using twk::platform::CaptureAuthorizationStatus;
using twk::platform::MediaCaptureType;
using twk::platform::PermissionDecision;
using twk::platform::RecordPermission;
using twk::platform::headless::HeadlessPlatform;

namespace {

// One row of the table. Both device states are given even when the type concerns a single device,
// so a row can show that the other device has no influence.
struct KnownStateCase {
    const char* name;
    MediaCaptureType type;
    CaptureAuthorizationStatus camera;
    RecordPermission microphone;
    PermissionDecision expected;
};

}  // namespace

TEST(ManageAppPermission, KnownStatesDecideAtOnceWithoutAPrompt) {
    using C = CaptureAuthorizationStatus;
    using M = RecordPermission;
    using D = PermissionDecision;
    // The single-device rows set the unused device to a state that would give the other answer:
    // "microphone granted" pairs a granted microphone with a denied camera and still expects
    // grant. Reading the wrong device would flip the result. In the combined rows one refusal is
    // enough for deny.
    const KnownStateCase cases[] = {
        {"microphone granted", MediaCaptureType::microphone, C::denied, M::granted, D::grant},
        {"microphone denied", MediaCaptureType::microphone, C::authorized, M::denied, D::deny},
        {"camera authorized", MediaCaptureType::camera, C::authorized, M::denied, D::grant},
        {"camera denied", MediaCaptureType::camera, C::denied, M::granted, D::deny},
        {"camera restricted", MediaCaptureType::camera, C::restricted, M::granted, D::deny},
        {"both authorized", MediaCaptureType::cameraAndMicrophone, C::authorized, M::granted, D::grant},
        {"both, camera denied", MediaCaptureType::cameraAndMicrophone, C::denied, M::granted, D::deny},
        {"both, microphone denied", MediaCaptureType::cameraAndMicrophone, C::authorized, M::denied, D::deny},
        {"both, camera restricted", MediaCaptureType::cameraAndMicrophone, C::restricted, M::granted, D::deny},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so the prompt list and the queue start empty and the checks
        // below speak of this row alone.
        HeadlessPlatform p;
        p.capturePermission->setVideoStatus(c.camera);
        p.capturePermission->setRecordPermission(c.microphone);
        std::vector<PermissionDecision> decisions;
        manageAppPermission(c.type, [&](PermissionDecision d) { decisions.push_back(d); });
        // Has to stop the test on failure, because the next line indexes decisions[0], which an
        // empty vector does not have.
        ASSERT_EQ(decisions.size(), 1u) << c.name << ": decided once, on the calling thread";
        EXPECT_EQ(decisions[0], c.expected) << c.name;
        EXPECT_TRUE(p.capturePermission->prompts().empty()) << c.name;
        EXPECT_EQ(p.queue->pendingCount(), 0u) << c.name << ": no hop to the main queue";
    }
}

// The two prompts run one after the other: the microphone prompt appears only once the camera has
// been answered. A camera refusal does not end the sequence, it is kept and combined with the
// later answer, so false then true gives deny.
TEST(ManageAppPermission, CombinedRequestAsksTheMicrophoneEvenAfterTheCameraWasRefused) {
    HeadlessPlatform p;  // both undetermined
    std::vector<PermissionDecision> decisions;
    manageAppPermission(MediaCaptureType::cameraAndMicrophone, [&](PermissionDecision d) { decisions.push_back(d); });
    EXPECT_EQ(p.capturePermission->prompts(), std::vector<std::string>{"camera"}) << "camera is asked first";
    p.capturePermission->answerCameraPrompt(false);
    EXPECT_EQ(p.capturePermission->prompts(), (std::vector<std::string>{"camera", "microphone"}));
    EXPECT_TRUE(decisions.empty()) << "no decision before the microphone answers";
    p.capturePermission->answerMicrophonePrompt(true);
    EXPECT_EQ(decisions, std::vector<PermissionDecision>{PermissionDecision::deny});
}

TEST(ManageAppPermission, PromptAnswersArriveOnTheSystemsThreadAndAreForwardedThere) {
    HeadlessPlatform p;
    std::optional<PermissionDecision> decision;
    // A default id matches no running thread, so the comparison at the end fails if the callback
    // never ran.
    std::thread::id decidedOn;
    manageAppPermission(MediaCaptureType::cameraAndMicrophone, [&](PermissionDecision d) {
        decision = d;
        decidedOn = std::this_thread::get_id();
    });
    // Both answers come from this second thread, and the microphone prompt is raised while the
    // camera answer is being handled there.
    std::thread system([&] {
        p.capturePermission->answerCameraPrompt(true);
        p.capturePermission->answerMicrophonePrompt(true);
    });
    // Read before join(), because a joined std::thread reports the default id, and that would
    // equal decidedOn even when no decision had arrived.
    const auto systemThread = system.get_id();
    // The join also orders the callback's writes before the reads below. Without it, reading
    // decision and decidedOn here would be a data race.
    system.join();
    EXPECT_EQ(decision, PermissionDecision::grant);
    EXPECT_EQ(decidedOn, systemThread);
    EXPECT_EQ(p.queue->pendingCount(), 0u);
}

TEST(ManageAppPermission, SingleTypesPromptOnlyForTheirOwnDevice) {
    struct Case {
        MediaCaptureType type;
        const char* prompt;
        bool answer;
        PermissionDecision expected;
    };
    for (const Case& c : {Case{MediaCaptureType::camera, "camera", true, PermissionDecision::grant},
                          Case{MediaCaptureType::camera, "camera", false, PermissionDecision::deny},
                          Case{MediaCaptureType::microphone, "microphone", true, PermissionDecision::grant},
                          Case{MediaCaptureType::microphone, "microphone", false, PermissionDecision::deny}}) {
        HeadlessPlatform p;
        std::vector<PermissionDecision> decisions;
        manageAppPermission(c.type, [&](PermissionDecision d) { decisions.push_back(d); });
        // Comparing the whole list proves that the requested device was asked and the other one
        // was not.
        ASSERT_EQ(p.capturePermission->prompts(), std::vector<std::string>{c.prompt});
        // The answer has to go to the prompt that is open, so the row's type picks the method.
        if (c.type == MediaCaptureType::camera) p.capturePermission->answerCameraPrompt(c.answer);
        else p.capturePermission->answerMicrophonePrompt(c.answer);
        EXPECT_EQ(decisions, std::vector<PermissionDecision>{c.expected}) << c.prompt << " " << c.answer;
    }
}

TEST(ManageAppPermission, AnUnknownCaptureTypeLeavesTheDecisionToTheWebView) {
    HeadlessPlatform p;
    std::vector<PermissionDecision> decisions;
    // The cast makes a value that matches no handled type. The callback still runs, once and
    // within the call, and the system is not asked.
    manageAppPermission(static_cast<MediaCaptureType>(7), [&](PermissionDecision d) { decisions.push_back(d); });
    EXPECT_EQ(decisions, std::vector<PermissionDecision>{PermissionDecision::prompt});
    EXPECT_TRUE(p.capturePermission->prompts().empty());
}

TEST(PermissionRequests, UnknownStateValuesCountAsRefused) {
    HeadlessPlatform p;
    // The same out-of-range value goes into both states. Neither may be taken for "undetermined",
    // which would raise a prompt and leave the callback waiting; both answers must be false by the
    // time the calls return.
    p.capturePermission->setRecordPermission(static_cast<RecordPermission>(42));
    p.capturePermission->setVideoStatus(static_cast<CaptureAuthorizationStatus>(42));
    std::vector<bool> answers;
    requestMicrophonePermission([&](bool g) { answers.push_back(g); });
    requestCameraPermission([&](bool g) { answers.push_back(g); });
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
}
