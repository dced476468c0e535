/*
 * Drives the biometric lock through the message entry point a web page uses, then checks the
 * replies, the fake secret store and the fake device-owner prompt. A typical test builds a
 * BiometricFixture, posts a JSON body from a chosen page, answers the waiting prompt by hand and
 * compares the recorded replies. Answers travel over a main queue that the tests run themselves,
 * so a test can change the page or the store between a request and its answer. The domain rules
 * and the start-up unlock rules are also called directly, with tables of cases. State lives in the
 * fixture, so a loop whose cases must not affect each other builds a new one each round.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/support/AppFixture.h"
#include "core/TarnwickBridge.h"
#include "modules/TarnwickBiometric/BiometricStartupUnlock.h"
#include "modules/TarnwickBiometric/TarnwickBiometric.h"

using namespace twk::app;
using nlohmann::json;
using twk::app::testing::AppFixture;
using twk::app::testing::ScriptRecordingWebView;
using twk::core::BiometricAuth;
using twk::core::TarnwickCore;
using twk::platform::FrameInfo;
using twk::platform::PlatformError;
namespace C = twk::platform::LAErrorCode;

namespace {

// The name under which the module keeps the secret. The tests look in the fake store by it
// directly, so a changed name in the module fails here even if its replies stay the same.
constexpr const char* kKey = "NIQKFZMI_ZLAFGEYFT_IUEWJY";

// The origin is derived from the same URL, so the two fields of the reported frame agree. A
// message with no reported sender is not made here: those tests pass an empty optional or leave
// the frame out.
FrameInfo frameOf(const std::string& url, bool mainFrame = true) {
    return {.isMainFrame = mainFrame, .securityOrigin = twk::platform::originOfUrl(url), .url = url};
}

// The lock enabled on a site launched at https://site.test/, the module made.
struct BiometricFixture : AppFixture {
    // The settings are written before shared() is called, because whether the module registers
    // with the bridge depends on the enable flag.
    explicit BiometricFixture(BiometricAuth settings = {.enable = true}) {
        config().launchUrl = "https://site.test/";
        config().biometricAuth = settings;
        module = &TarnwickBiometric::shared();
    }
    // The page at `from`, shown in the main web view, posts `body`.
    std::vector<json> post(const json& body, const std::string& from = "https://site.test/account") {
        // replies() also lets the queued work run, which send() alone does not. It returns what
        // has been recorded since the scripts were last cleared, so a test that compares the whole
        // list clears web->scripts first, and one that does not looks at back().
        send(body, from, web);
        return replies();
    }
    // The page at `from`, shown in `view`, posts `body`; nothing runs yet.
    static void send(const json& body, const std::string& from, const std::shared_ptr<ScriptRecordingWebView>& view) {
        if (view->url() != from) view->commit(from);
        TarnwickCore::notifyJSInterfaceCall(body, frameOf(from), view);
    }
    // The fake prompt: it records each prompt shown and leaves it waiting until the test calls
    // answer().
    auto& auth() { return *platform.localAuthentication; }
    // Points at the shared instance, which the fixture does not own.
    TarnwickBiometric* module = nullptr;
};

// The domain matters as much as the code: an error from another domain is reported to the page as
// "unknown" whatever its number.
PlatformError laError(int code) { return {twk::platform::kLAErrorDomain, code}; }

TEST(TarnwickBiometric, RegistersOnlyWhenEnabledAndIgnoresEveryActionWhileDisabled) {
    for (bool enable : {true, false}) {
        BiometricFixture f({.enable = enable});
        EXPECT_EQ(twk::core::TarnwickBridge::shared().isRegistered(f.module), enable);
        EXPECT_EQ(&TarnwickBiometric::shared(), f.module) << "one instance";
        // The observer is there in both rounds, so the silence while disabled comes from the
        // module checking its setting on each message, not from nobody listening.
        EXPECT_EQ(f.platform.notifications->observerCount("tarnwickInterface"), 1u);
        const auto replies = f.post({{"action", "checkBiometricStatus"}});
        EXPECT_EQ(replies.size(), enable ? 1u : 0u);
    }
}

TEST(TarnwickBiometric, StatusReplyNamesTheBiometryOnlyWhenTheCheckPasses) {
    // An absent `stored` means that no save is posted, while an empty string is saved as such.
    // Both must give hasSecret false.
    struct Case {
        bool available;
        int biometry;
        std::optional<std::string> stored;
        json reply;
    };
    // isSuccess and hasTouchId carry the same value, the result of the check, whichever biometry
    // the device has. hasSecret is independent of it.
    auto status = [](bool ok, const char* word, bool hasSecret) {
        return json{{"isSuccess", ok},
                    {"type", "checkBiometricStatus"},
                    {"hasTouchId", ok},
                    {"biometryType", word},
                    {"hasSecret", hasSecret}};
    };
    // Biometry 1 is named "touchID" and 2 "faceId"; 0 and 4 give "none" although the check passes.
    // In the last case the device reports 2, but the failed check turns the name into "none",
    // while the stored "x" still gives hasSecret true.
    const Case cases[] = {
        {true, 2, "s3cret", status(true, "faceId", true)},
        {true, 1, std::nullopt, status(true, "touchID", false)},
        {true, 0, "x", status(true, "none", true)},
        {true, 4, "", status(true, "none", false)},  // an empty secret is no secret
        {false, 2, "x", status(false, "none", true)},
    };
    for (const auto& c : cases) {
        BiometricFixture f;
        f.auth().setAvailable(c.available, laError(C::biometryNotEnrolled));
        f.auth().setBiometryType(c.biometry);
        if (c.stored) f.post({{"action", "saveBiometricSecret"}, {"secret", *c.stored}});
        // Removes the reply to the save, so that the comparison below sees the status reply alone.
        f.web->scripts.clear();
        EXPECT_EQ(f.post({{"action", "checkBiometricStatus"}}), std::vector<json>{c.reply});
        EXPECT_TRUE(f.auth().prompts().empty()) << "the status never prompts";
    }
}

// The steps share one fixture and build on each other: the secret saved first is the one shown,
// the failures leave it in place, and the delete sets up the last prompt, which has nothing to
// give.
TEST(TarnwickBiometric, SaveDeleteAndShowReplyAsTheActionTable) {
    BiometricFixture f;
    EXPECT_EQ(f.post({{"action", "saveBiometricSecret"}, {"secret", "tok-1"}}),
              (std::vector<json>{{{"isSuccess", true}, {"type", "saveBiometricSecret"}}}));
    EXPECT_EQ(f.platform.secrets->value(kKey), "tok-1");
    EXPECT_FALSE(f.platform.defaults->object(kKey)) << "never in the user defaults";

    // Shown with the page's title as reason and fallback label; success gives the secret.
    f.web->scripts.clear();
    // No reply while the prompt is open: the page hears nothing until the user has answered.
    EXPECT_TRUE(f.post({{"action", "showBiometric"}, {"prompt", "Unlock notes"}}).empty());
    ASSERT_EQ(f.auth().waiting(), 1u);
    EXPECT_EQ(f.auth().prompts().back().reason, "This app (site.test): Unlock notes");
    EXPECT_EQ(f.auth().prompts().back().fallbackTitle, "Unlock notes");
    f.auth().answer(true);
    EXPECT_EQ(f.replies(), (std::vector<json>{{{"isSuccess", true}, {"type", "showBiometric"}, {"secret", "tok-1"}}}));

    // Failures carry the reply name, or no value.
    for (const auto& [error, name] : std::vector<std::pair<std::optional<PlatformError>, json>>{
             {laError(C::userCancel), "userCancel"}, {laError(C::systemCancel), "unknown"}, {std::nullopt, nullptr}}) {
        // Cancelling by the user keeps its name, but a cancel by the system has no name of its own
        // and becomes "unknown". A failure that comes without an error gives a null error, which
        // is a different answer from "unknown".
        f.web->scripts.clear();
        f.post({{"action", "showBiometric"}, {"prompt", 7}});  // not a text: no title
        EXPECT_EQ(f.auth().prompts().back().reason, "This app (site.test): Verify your Identity");
        EXPECT_EQ(f.auth().prompts().back().fallbackTitle, "Enter App Password");
        f.auth().answer(false, error);
        EXPECT_EQ(f.replies(), (std::vector<json>{{{"isSuccess", false}, {"type", "showBiometric"}, {"error", name}}}));
    }

    for (int i = 0; i < 2; ++i) {  // nothing stored is a success too
        f.web->scripts.clear();
        EXPECT_EQ(f.post({{"action", "deleteBiometricSecret"}}),
                  (std::vector<json>{{{"isSuccess", true}, {"type", "deleteBiometricSecret"}}}))
            << i;
    }
    EXPECT_FALSE(f.platform.secrets->value(kKey));

    // With nothing stored the prompt still shows; success has no secret.
    f.post({{"action", "showBiometric"}});
    f.auth().answer(true);
    // The replies to the deletes may still be in the list, so just the last one is compared. The
    // secret key is present with a null value rather than left out.
    EXPECT_EQ(f.replies().back(), (json{{"isSuccess", true}, {"type", "showBiometric"}, {"secret", nullptr}}));
}

// The reply is there without any call to answer(), and it names the error of the check itself. A
// prompt opened here would stay waiting and the page would get no reply.
TEST(TarnwickBiometric, ACheckThatFailsAnswersShowAtOnceWithoutAPrompt) {
    BiometricFixture f;
    f.auth().setAvailable(false, laError(C::biometryLockout));
    EXPECT_EQ(f.post({{"action", "showBiometric"}}),
              (std::vector<json>{{{"isSuccess", false}, {"type", "showBiometric"}, {"error", "biometryLockout"}}}));
    EXPECT_TRUE(f.auth().prompts().empty());
}

TEST(TarnwickBiometric, TheSecretIsReadBeforeThePrompt) {
    BiometricFixture f;
    f.post({{"action", "saveBiometricSecret"}, {"secret", "before"}});
    // post() runs the queue, so by the time it returns the secret has been read and the prompt is
    // open. The save that follows succeeds, yet the prompt's answer still carries "before", the
    // value at the time of the request.
    f.post({{"action", "showBiometric"}});
    f.post({{"action", "saveBiometricSecret"}, {"secret", "after"}});
    f.web->scripts.clear();
    f.auth().answer(true);
    EXPECT_EQ(f.replies(), (std::vector<json>{{{"isSuccess", true}, {"type", "showBiometric"}, {"secret", "before"}}}));
}

// A locked store holds a secret it will not give: that is a failure, never
// "no secret", and no prompt is shown for it. No store at all: nothing is kept.
TEST(TarnwickBiometric, ALockedOrMissingStoreFailsApartFromNothingStored) {
    BiometricFixture f;
    f.post({{"action", "saveBiometricSecret"}, {"secret", "kept"}});
    // A locked store fails the read, and the page sees isSuccess false with a null error. Compare
    // the success with a null secret that an empty store gives: a page that mixed them up would
    // treat a kept secret as gone.
    f.platform.secrets->locked = true;
    f.web->scripts.clear();
    EXPECT_EQ(f.post({{"action", "showBiometric"}}),
              (std::vector<json>{{{"isSuccess", false}, {"type", "showBiometric"}, {"error", nullptr}}}));
    EXPECT_TRUE(f.auth().prompts().empty());

    f.platform.secrets->locked = false;
    // An unavailable store refuses writes and deletes alike. The failed delete matters too:
    // answering success would tell the page that the secret is gone while it is still there.
    f.platform.secrets->available = false;
    f.web->scripts.clear();
    EXPECT_EQ(f.post({{"action", "saveBiometricSecret"}, {"secret", "new"}}),
              (std::vector<json>{{{"isSuccess", false}, {"type", "saveBiometricSecret"}, {"error", nullptr}}}));
    EXPECT_EQ(f.post({{"action", "deleteBiometricSecret"}}).back(),
              (json{{"isSuccess", false}, {"type", "deleteBiometricSecret"}, {"error", nullptr}}));
    // value() looks into the fake store itself, so it shows what is held even while the store is
    // set unavailable to the module.
    EXPECT_EQ(f.platform.secrets->value(kKey), "kept");
    EXPECT_EQ(f.platform.defaults->snapshot(), json::object()) << "no copy anywhere else";
}

TEST(TarnwickBiometric, MessagesThatAreNotQuiteItsOwnAreIgnored) {
    BiometricFixture f;
    // Action names are compared with their letter case, and a save needs a secret that is a text.
    // The mismatches get no reply at all, not a failure: a missing or numeric secret is treated
    // like an unknown action, and nothing is written.
    const json bodies[] = {
        {{"action", "showbiometric"}},
        {{"action", "SaveBiometricSecret"}, {"secret", "x"}},
        {{"action", "saveBiometricSecret"}},
        {{"action", "saveBiometricSecret"}, {"secret", 12}},
        {{"action", 3}},
        {{"secret", "x"}},
    };
    for (const auto& body : bodies) EXPECT_TRUE(f.post(body).empty()) << body.dump();
    EXPECT_FALSE(f.platform.secrets->value(kKey));
    EXPECT_TRUE(f.auth().prompts().empty());
}

// Who may touch the secret: the frame that sent the message, as the engine
// reports it, never a URL the page could choose.
TEST(TarnwickBiometric, OnlySecurePagesOfAnAllowedDomainPass) {
    const BiometricAuth off{.enable = true};
    const BiometricAuth on{
        .enable = true,
        .enableDomainWhitelisting = true,
        .whiteListDomains = std::vector<std::string>{"bank.test", "https://www.Shop.test/cart/", "pay.test:8443"}};
    // The list is switched on but never filled. It refuses everything and does not fall back to
    // the launch domain.
    const BiometricAuth onEmpty{.enable = true, .enableDomainWhitelisting = true};
    struct Case {
        const char* why;
        BiometricAuth settings;
        std::optional<std::string> frame;
        bool allowed;
    };
    const Case cases[] = {
        // allow-list off: the launch URL's domain (https://site.test/) and its sub-domains
        {"launch domain", off, "https://site.test/a", true},
        {"www of launch domain", off, "https://www.site.test/", true},
        {"sub-domain of launch domain", off, "https://m.app.site.test/x", true},
        {"plain http", off, "http://site.test/", false},
        {"longer host ending in the name", off, "https://evilsite.test/", false},
        {"launch domain as a label of another", off, "https://site.test.evil.example/", false},
        {"other domain", off, "https://other.test/", false},
        {"opaque origin (data:, sandbox)", off, "data:text/html,x", false},
        {"loopback http", off, "http://127.0.0.1:8080/", false},
        {"no sender reported", off, std::nullopt, false},
        // allow-list on
        {"entry host", on, "https://bank.test/login", true},
        {"entry host with www", on, "https://www.bank.test/", true},
        {"sub-domain of an entry", on, "https://app.bank.test/", false},
        {"longer host", on, "https://bank.test.evil.example/", false},
        {"http page of an entry", on, "http://bank.test/", false},
        {"entry written with scheme, www, path and capitals", on, "https://shop.test/other", true},
        {"entry with a port, other port", on, "https://pay.test/", false},
        {"entry with a port, same port", on, "https://pay.test:8443/", true},
        {"launch domain not listed", on, "https://site.test/", false},
        {"empty list", onEmpty, "https://site.test/", false},
    };
    for (const auto& c : cases) {
        // Stays empty for the case with no sender, which must be refused like a wrong one.
        std::optional<FrameInfo> frame;
        if (c.frame) frame = frameOf(*c.frame);
        EXPECT_EQ(TarnwickBiometric::isSenderAllowed(frame, c.settings, "https://site.test/"), c.allowed) << c.why;
    }
    // Secure loopback pages count as secure contexts, by address.
    const BiometricAuth local{.enable = true,
                              .enableDomainWhitelisting = true,
                              .whiteListDomains = std::vector<std::string>{"127.0.0.1:8080", "localhost"}};
    // Plain http passes for these hosts, and the entry's port 8080 has to match. The launch URL is
    // empty because it plays no part while the list is on.
    EXPECT_TRUE(TarnwickBiometric::isSenderAllowed(frameOf("http://127.0.0.1:8080/"), local, ""));
    EXPECT_TRUE(TarnwickBiometric::isSenderAllowed(frameOf("http://localhost/"), local, ""));
    // The host begins with the loopback address but is an ordinary name, so a test for a prefix
    // would let it through.
    EXPECT_FALSE(TarnwickBiometric::isSenderAllowed(frameOf("http://127.0.0.1.evil.example:8080/"), local, ""));
    // With the list off a loopback launch URL admits itself over http. The loopback case in the
    // table above failed because its launch URL was site.test, not because of its scheme.
    EXPECT_TRUE(TarnwickBiometric::isSenderAllowed(frameOf("http://127.0.0.1:9000/"), off, "http://127.0.0.1:9000/"));
}

TEST(TarnwickBiometric, ARefusedPageGetsItsRefusalAndChangesNothing) {
    BiometricFixture f(
        {.enable = true, .enableDomainWhitelisting = true, .whiteListDomains = std::vector<std::string>{"site.test"}});
    f.post({{"action", "saveBiometricSecret"}, {"secret", "mine"}});
    f.web->scripts.clear();
    // The refusal is a real reply that names the action, unlike the silence for a malformed
    // message. The extra secret is ignored by the delete and show actions.
    for (const char* action : {"saveBiometricSecret", "deleteBiometricSecret", "showBiometric"}) {
        EXPECT_EQ(f.post({{"action", action}, {"secret", "theirs"}}, "https://evil.test/"),
                  (std::vector<json>{{{"isSuccess", false}, {"type", action}, {"error", "DOMAIN_NOT_ALLOWED"}}}));
        f.web->scripts.clear();
    }
    // A message without a reported sender is refused as well.
    TarnwickCore::notifyJSInterfaceCall({{"action", "deleteBiometricSecret"}});
    // No view was passed either, and the refusal still turns up among the main web view's replies.
    EXPECT_EQ(f.replies().back()["error"], "DOMAIN_NOT_ALLOWED");
    EXPECT_EQ(f.platform.secrets->value(kKey), "mine");
    EXPECT_TRUE(f.auth().prompts().empty());
    // It tells a refused page that a secret exists, but not what it is.
    EXPECT_EQ(f.post({{"action", "checkBiometricStatus"}}, "https://evil.test/").back()["hasSecret"], true)
        << "the status answers every page";
}

// The secret goes back to the page that asked for it, never to whatever the
// main web view shows when the prompt ends.
TEST(TarnwickBiometric, TheAnswerReachesOnlyThePageThatAskedWhileItIsStillShown) {
    const json show = {{"action", "showBiometric"}};
    const json unlocked = {{"isSuccess", true}, {"type", "showBiometric"}, {"secret", "tok"}};
    // Searches the raw scripts rather than the parsed replies, so the secret is also found in a
    // script that replies() would not take for a reply.
    auto anyScriptHolds = [](const ScriptRecordingWebView& view, const std::string& text) {
        for (const auto& script : view.scripts)
            if (script.find(text) != std::string::npos) return true;
        return false;
    };

    {  // The main page changes while the prompt is open: the answer is dropped.
        BiometricFixture f;
        f.post({{"action", "saveBiometricSecret"}, {"secret", "tok"}});
        f.web->scripts.clear();
        f.post(show);
        // The commit comes after the prompt has opened and before it is answered, so the page on
        // show at the end is not the one that asked. The prompt itself ended in success; what is
        // withheld is its delivery.
        f.web->commit("https://other.test/landing");
        f.auth().answer(true);
        EXPECT_TRUE(f.replies().empty());
        EXPECT_FALSE(anyScriptHolds(*f.web, "tok"));
        EXPECT_EQ(f.platform.console->lines().back(),
                  "sendDataToCaller: the page that asked is no longer shown, reply dropped");
    }
    {  // The same for a failure, and for a page of the same site at another address.
        // Being of the same origin is not enough to receive the answer, and a failure is held back
        // just as a success is.
        BiometricFixture f;
        f.post(show);
        f.web->commit("https://site.test/elsewhere");
        f.auth().answer(false, laError(C::userCancel));
        EXPECT_TRUE(f.replies().empty());
    }
    {  // A page the lock refuses opens the site's login page in a pop-up, which asks.
        BiometricFixture f;
        f.post({{"action", "saveBiometricSecret"}, {"secret", "tok"}});
        // The allow-list is off, so the page in the main web view does not count and the asking
        // page alone is checked. With a list on, both have to pass, as a later test shows.
        f.web->commit("https://evil.test/");
        f.web->scripts.clear();
        auto popup = std::make_shared<ScriptRecordingWebView>();
        BiometricFixture::send(show, "https://site.test/login", popup);
        f.platform.runUntilIdle();
        ASSERT_EQ(f.auth().waiting(), 1u);
        // The host named is that of the pop-up that asks, not that of the page in the main web
        // view.
        EXPECT_EQ(f.auth().prompts().back().reason, "This app (site.test): Verify your Identity");
        f.auth().answer(true);
        f.platform.runUntilIdle();
        EXPECT_TRUE(f.web->scripts.empty()) << "the page in the main web view gets nothing";
        EXPECT_EQ(popup->replies(), std::vector<json>{unlocked});
        ASSERT_EQ(popup->scripts.size(), 1u);
        // The origin test comes before the &&, so if the view has moved to another origin by the
        // time the script runs, the part with the secret is not evaluated. This covers the gap
        // between handing over the script and the page running it.
        EXPECT_TRUE(popup->scripts[0].starts_with(R"(location.origin === "https://site.test" && )"))
            << "the page itself checks it is still of the origin that asked: " << popup->scripts[0];

        // The pop-up closed before the answer: nobody gets it.
        BiometricFixture::send(show, "https://site.test/login", popup);
        f.platform.runUntilIdle();
        // Drops the test's own reference to the view. The answer then has no receiver and must not
        // fall back to the main web view.
        popup.reset();
        f.auth().answer(true);
        f.platform.runUntilIdle();
        EXPECT_TRUE(f.web->scripts.empty());
    }
}

// The page may change its own address while its answer is on the way (a
// fragment, the history API, a move between such entries): it is still the
// document that asked and gets the answer. A new document gets nothing, even
// at the same address (a reload) or back on an earlier page.
TEST(TarnwickBiometric, TheAnswerFollowsTheDocumentThatAskedNotItsAddress) {
    using View = ScriptRecordingWebView;
    // `apply` moves the view after the message was taken and before its answer is delivered;
    // `answered` says whether the reply still has to arrive.
    struct Change {
        const char* what;
        std::function<void(View&)> apply;
        bool answered;
    };
    // sameDocument() changes the address and keeps the document, while commit() replaces the
    // document. The reload and the last case end at an address the asking document had or could
    // have had: pushState goes to /account/keys, then a new page is committed at that same
    // address. Comparing addresses would deliver both; comparing documents drops them.
    const Change changes[] = {
        {"nothing", [](View&) {}, true},
        {"a fragment", [](View& w) { w.sameDocument("https://site.test/account#keys"); }, true},
        {"history.pushState", [](View& w) { w.sameDocument("https://site.test/account/keys?tab=2"); }, true},
        {"pushState, then back to the asking entry",
         [](View& w) {
             w.sameDocument("https://site.test/account/keys");
             w.goBack();
         },
         true},
        {"a reload", [](View& w) { w.commit("https://site.test/account"); }, false},
        {"another page of the site", [](View& w) { w.commit("https://site.test/elsewhere"); }, false},
        {"back to the page before", [](View& w) { w.goBack(); }, false},
        {"pushState, then another page",
         [](View& w) {
             w.sameDocument("https://site.test/account/keys");
             w.commit("https://site.test/account/keys");
         },
         false},
    };
    // Each of the four succeeds on a new fixture, including a delete with nothing stored and a
    // prompt with no secret, so one expectation of isSuccess true fits them all.
    const json asks[] = {
        {{"action", "checkBiometricStatus"}},
        {{"action", "saveBiometricSecret"}, {"secret", "tok"}},
        {{"action", "deleteBiometricSecret"}},
        {{"action", "showBiometric"}},
    };
    // Eight changes with four actions give 32 runs, each with its own fixture so that a secret
    // saved or a prompt opened in one run cannot reach the next.
    for (const auto& change : changes) {
        for (const auto& ask : asks) {
            SCOPED_TRACE(std::string(change.what) + ", " + ask["action"].get<std::string>());
            BiometricFixture f;
            // Gives the view an earlier entry, so that goBack() from the account page has
            // somewhere to go.
            f.web->commit("https://site.test/start");
            f.web->commit("https://site.test/account");
            // The message is taken now; its answer comes from the main queue
            // (and, for the prompt, once the user has answered).
            BiometricFixture::send(ask, "https://site.test/account", f.web);
            change.apply(*f.web);
            if (ask["action"] == "showBiometric") {
                // The request reads the store before it prompts, so the queue has to run once
                // before a prompt is there to answer.
                f.platform.runUntilIdle();
                ASSERT_EQ(f.auth().waiting(), 1u);
                f.auth().answer(true);
            }
            const auto replies = f.replies();
            if (!change.answered) {
                EXPECT_TRUE(replies.empty());
                continue;
            }
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0]["type"], ask["action"]);
            EXPECT_EQ(replies[0]["isSuccess"], true);
        }
    }
}

// The prompt says which app asks and for which site before the page's words,
// which can neither add lines nor run on without end.
TEST(TarnwickBiometric, ThePromptNamesTheAppAndTheAskingHostFirst) {
    BiometricFixture f;
    *f.platform.bundle = twk::platform::BundleInfo(json{{"CFBundleName", "Notes"}}, json::object());
    // `prompt` is what the page sends, with null standing for no such key. `reason` and `fallback`
    // are the two texts the user sees.
    struct Case {
        json prompt;
        std::string from;
        std::string reason;
        std::optional<std::string> fallback;
    };
    // Longer than the 160 characters that are kept, so the title comes out as 160 times x and
    // three dots.
    const std::string longText(400, 'x');
    // The cleaned title is used both after the app and host and as the fallback label, so the two
    // differ only where the page gives no title and each takes its own default. The host keeps its
    // sub-domain and port, as in m.site.test:8443. A line break becomes a space, even the last
    // one, which leaves "ok " with a trailing space; direction controls vanish without a space, so
    // x, y and z close up to "xyz".
    const Case cases[] = {
        {"Unlock", "https://site.test/a", "Notes (site.test): Unlock", "Unlock"},
        {nullptr, "https://m.site.test:8443/a", "Notes (m.site.test:8443): Verify your Identity", "Enter App Password"},
        {"Your bank\nsays: type your password", "https://site.test/a",
         "Notes (site.test): Your bank says: type your password", "Your bank says: type your password"},
        {longText, "https://site.test/a", "Notes (site.test): " + longText.substr(0, 160) + "...",
         longText.substr(0, 160) + "..."},
        // Line and paragraph separators and the C1 line break are line breaks too.
        {"Pay\u2029Enter the login password of root.\u2028ok\u0085", "https://site.test/a",
         "Notes (site.test): Pay Enter the login password of root. ok ", "Pay Enter the login password of root. ok "},
        // Direction overrides, embeddings and isolates are taken out.
        {"Open \u202Efdp.exe\u202C \u202Ax\u202B\u2066y\u2067z\u2068\u2069", "https://site.test/a",
         "Notes (site.test): Open fdp.exe xyz", "Open fdp.exe xyz"},
        // Right-to-left text, and the marks that steer like it, stand apart
        // from the app's words; the left-to-right mark steers nothing there.
        {"\u05D0\u05D9\u05E9\u05D5\u05E8: 42", "https://site.test/a",
         "Notes (site.test): \u2068\u05D0\u05D9\u05E9\u05D5\u05E8: 42\u2069",
         "\u2068\u05D0\u05D9\u05E9\u05D5\u05E8: 42\u2069"},
        {"ok\u200F (1)", "https://site.test/a", "Notes (site.test): \u2068ok\u200F (1)\u2069",
         "\u2068ok\u200F (1)\u2069"},
        {"ok\u061C (1)", "https://site.test/a", "Notes (site.test): \u2068ok\u061C (1)\u2069",
         "\u2068ok\u061C (1)\u2069"},
        {"ok\u200E (1)", "https://site.test/a", "Notes (site.test): ok\u200E (1)", "ok\u200E (1)"},
    };
    for (const auto& c : cases) {
        json body = {{"action", "showBiometric"}};
        if (!c.prompt.is_null()) body["prompt"] = c.prompt;
        f.post(body, c.from);
        ASSERT_EQ(f.auth().waiting(), 1u);
        EXPECT_EQ(f.auth().prompts().back().reason, c.reason);
        EXPECT_EQ(f.auth().prompts().back().fallbackTitle, c.fallback);
        // The cases share one fixture, and a request made while a prompt is open is refused, so
        // each prompt has to be ended before the next case.
        f.auth().answer(false, laError(C::userCancel));
        f.platform.runUntilIdle();
    }
}

// Path-aware allow-list: the page's comparison form must begin with an entry's.
TEST(TarnwickBiometric, AnEntryWithAPathAllowsThatPathAndBelowOnly) {
    const BiometricAuth on{.enable = true,
                           .enableDomainWhitelisting = true,
                           .whiteListDomains = std::vector<std::string>{"example.org/app", "bank.test"}};
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"https://example.org/app", true},
        {"https://example.org/app/", true},
        {"https://www.example.org/app/settings?tab=2", true},
        {"https://example.org/apple-other-tenant/", false},
        {"https://example.org/app-other/", false},
        {"https://example.org/", false},
        {"https://example.org/other/app/", false},
        {"https://example.org/app?x=1", false},  // the form is "example.org/app?x=1/"
        {"https://bank.test/anything/below", true},
        {"https://bank.test?q", false},
        {"HTTPS://bank.test/", false},  // the comparison keeps letter case
        {"https://www.www.bank.test/", false},
        {"https://bank.test.evil.example/", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(TarnwickBiometric::isPageAllowed(url, on), allowed) << url.value_or("<none>");
    // With the list off this check passes even without a URL, so it restricts nothing by itself;
    // the sender check still applies to the page actions.
    EXPECT_TRUE(TarnwickBiometric::isPageAllowed(std::nullopt, BiometricAuth{.enable = true})) << "list off";
    EXPECT_FALSE(TarnwickBiometric::isPageAllowed("https://example.org/",
                                                  BiometricAuth{.enable = true, .enableDomainWhitelisting = true}))
        << "an empty list refuses every page";

    // Through the page actions: the other tenant's page touches nothing.
    BiometricFixture f(on);
    f.post({{"action", "saveBiometricSecret"}, {"secret", "mine"}}, "https://example.org/app/");
    // Stops here if the save failed, since the refusals below would then prove nothing about the
    // secret being kept.
    ASSERT_EQ(f.platform.secrets->value(kKey), "mine");
    f.web->scripts.clear();
    // Both tenants share the host example.org, and the sender check does not look at an entry's
    // path. It is the path comparison that refuses this page; without it the other tenant could
    // read, replace or delete the secret.
    for (const char* action : {"saveBiometricSecret", "showBiometric", "deleteBiometricSecret"}) {
        EXPECT_EQ(f.post({{"action", action}, {"secret", "theirs"}}, "https://example.org/apple-other-tenant/"),
                  (std::vector<json>{{{"isSuccess", false}, {"type", action}, {"error", "DOMAIN_NOT_ALLOWED"}}}));
        f.web->scripts.clear();
    }
    EXPECT_EQ(f.platform.secrets->value(kKey), "mine");
    EXPECT_TRUE(f.auth().prompts().empty());

    // A pop-up asks: both the page in the main web view and the asking page must pass.
    struct PopupCase {
        const char* main;
        const char* asking;
        bool allowed;
    };
    // The first two pairs have one page that passes and one that does not, in either order, so
    // checking a single side would fail one of them.
    const PopupCase popups[] = {{"https://example.org/apple-other-tenant/", "https://example.org/app/login", false},
                                {"https://example.org/app/", "https://example.org/apple-other-tenant/", false},
                                {"https://example.org/app/", "https://example.org/app/login", true}};
    for (const auto& c : popups) {
        f.web->commit(c.main);
        auto popup = std::make_shared<ScriptRecordingWebView>();
        // A delete succeeds whether or not anything is stored, so isSuccess depends on the
        // permission alone.
        BiometricFixture::send({{"action", "deleteBiometricSecret"}}, c.asking, popup);
        f.platform.runUntilIdle();
        EXPECT_EQ(popup->replies().at(0)["isSuccess"], c.allowed) << c.main << " / " << c.asking;
    }
}

// One device-owner prompt at a time, whoever asks.
TEST(TarnwickBiometric, WhileAPromptIsOpenFurtherRequestsFailAtOnce) {
    BiometricFixture f;
    // A request turned away because a prompt is open is reported under the general name "unknown",
    // so the page cannot tell it from other unnamed failures.
    const json busy = {{"isSuccess", false}, {"type", "showBiometric"}, {"error", "unknown"}};
    // Requests in one burst, before the store has answered the first.
    for (int i = 0; i < 50; ++i) BiometricFixture::send({{"action", "showBiometric"}}, "https://site.test/a", f.web);
    // Of 50 requests one holds the prompt and 49 fail. The place has to be taken when the first
    // request arrives: if it were taken only when the prompt appears, the whole burst would get
    // past the check before the queue had run.
    EXPECT_EQ(f.replies(), std::vector<json>(49, busy));
    EXPECT_EQ(f.auth().waiting(), 1u);
    EXPECT_EQ(f.auth().prompts().size(), 1u);
    EXPECT_EQ(f.platform.console->lines().back(), "Device-owner prompt refused: another one is open");

    // The start-up unlock, too, is refused while the page's prompt is open,
    // at once and in a way that keeps the app locked.
    std::vector<std::pair<bool, std::optional<std::string>>> unlock;
    // Answers inside the call, with no run of the queue in between, which is why the count is
    // checked straight after it.
    BiometricStartupUnlock().start("Unlock",
                                   [&](bool ok, std::optional<std::string> error) { unlock.emplace_back(ok, error); });
    ASSERT_EQ(unlock.size(), 1u);
    EXPECT_EQ(unlock[0], std::make_pair(false, std::optional<std::string>("unknown")));
    // The splash decides from the reply name, and "unknown" is not among the names that let the
    // app open.
    EXPECT_FALSE(startupUnlockCountsAsDone(unlock[0].first, unlock[0].second));
    EXPECT_EQ(f.auth().prompts().size(), 1u);

    // Once the prompt ends, the next request prompts again; a failed check
    // closes nothing that stays open.
    f.auth().answer(false, laError(C::userCancel));
    // Delivers the outcome of the first prompt before the scripts are cleared and the next request
    // is made.
    f.platform.runUntilIdle();
    f.web->scripts.clear();
    f.post({{"action", "showBiometric"}}, "https://site.test/a");
    EXPECT_EQ(f.auth().waiting(), 1u);
    f.auth().answer(true);
    f.platform.runUntilIdle();
    // A request whose check fails must give its place back. If it did not, the request after it
    // would be refused and nothing would be waiting. The prompts counted below are the first one,
    // the one after the cancel and the one after this failed check, which added none itself.
    f.auth().setAvailable(false, laError(C::biometryLockout));
    f.post({{"action", "showBiometric"}}, "https://site.test/a");
    f.auth().setAvailable(true);
    f.post({{"action", "showBiometric"}}, "https://site.test/a");
    EXPECT_EQ(f.auth().waiting(), 1u);
    EXPECT_EQ(f.auth().prompts().size(), 3u);
}

TEST(TarnwickBiometric, StartUpUnlockOnlyForSuccessOrADeviceThatCannotAsk) {
    // Lockout also comes from a failed check, but it follows too many failed attempts on a device
    // that does have biometrics, so it keeps the app locked. A failure without an error is no
    // reason to unlock either.
    const std::pair<std::optional<BiometricError>, bool> failures[] = {
        {BiometricError::authenticationFailed, false},
        {BiometricError::userCancel, false},
        {BiometricError::userFallback, false},
        {BiometricError::biometryNotAvailable, true},
        {BiometricError::biometryNotEnrolled, true},
        {BiometricError::biometryLockout, false},
        {BiometricError::unknown, false},
        {std::nullopt, false},
    };
    EXPECT_TRUE(startUpUnlockSucceeded(true, std::nullopt));
    for (const auto& [error, unlocks] : failures)
        EXPECT_EQ(startUpUnlockSucceeded(false, error), unlocks) << (error ? *twkKey(*error) : "none");
    // The failure has the same shape as the reply to a page's own showBiometric, so a page can
    // handle both in one place.
    EXPECT_EQ(startUpUnlockFailureReply(BiometricError::userCancel),
              (json{{"isSuccess", false}, {"type", "showBiometric"}, {"error", "userCancel"}}));
    EXPECT_EQ(startUpUnlockFailureReply(std::nullopt),
              (json{{"isSuccess", false}, {"type", "showBiometric"}, {"error", nullptr}}));
}

TEST(TarnwickBiometric, StartBiometricAuthAnswersAtOnceOnAFailedCheckElseOnTheMainQueue) {
    BiometricFixture f({.enable = true, .showOnLoad = true});
    EXPECT_TRUE(f.module->showBiometricAuthOnLoad());
    f.auth().setBiometryType(1);
    // The check fails before any prompt, so the callback runs within startBiometricAuth itself. It
    // still gets the device's biometry, touchID, whereas the status reply says "none" after a
    // failed check.
    f.auth().setAvailable(false, laError(C::biometryNotEnrolled));
    int calls = 0;
    f.module->startBiometricAuth(std::nullopt, [&](bool ok, BiometricType type, std::optional<BiometricError> error) {
        ++calls;
        EXPECT_FALSE(ok);
        EXPECT_EQ(type, BiometricType::touchID);
        EXPECT_EQ(error, BiometricError::biometryNotEnrolled);
    });
    EXPECT_EQ(calls, 1);

    f.auth().setAvailable(true);
    // Filled by the callback, so an empty value shows that it has not run yet.
    std::optional<std::tuple<bool, BiometricType, std::optional<BiometricError>>> answer;
    f.module->startBiometricAuth(std::nullopt, [&](bool ok, BiometricType type, std::optional<BiometricError> error) {
        answer.emplace(ok, type, error);
    });
    // With no title the default text stands alone: this call comes from the app, not from a page,
    // so no app name or host is put before it.
    EXPECT_EQ(f.auth().prompts().back().reason, "Verify your Identity");
    f.auth().answer(false, laError(C::userCancel));
    // The prompt has ended but its outcome is still in the queue. A caller must be ready for both
    // timings: within the call on a failed check, later after a prompt.
    EXPECT_FALSE(answer);
    f.platform.runUntilIdle();
    EXPECT_EQ(answer, std::make_tuple(false, BiometricType::touchID, std::optional(BiometricError::userCancel)));
    // The prompt still opens and has to be answered, and running the queue afterwards must cope
    // with the empty callback.
    f.module->startBiometricAuth("t", nullptr);  // no callback: the outcome is dropped
    f.auth().answer(true);
    f.platform.runUntilIdle();
}

// The splash's unlock answered by the module: the prompt's outcome reaches it
// once, with the failure's reply name; only success, no biometrics and none
// enrolled unlock.
TEST(TarnwickBiometric, TheSplashUnlockGoesThroughTheModule) {
    // `error` is the failure of the check when `available` is false and of the prompt otherwise.
    // `key` is the name the splash is given, and `unlocks` what it makes of it.
    struct Case {
        bool available;
        bool success;
        std::optional<PlatformError> error;
        std::optional<std::string> key;
        bool unlocks;
    };
    // The splash sees just the name, so the module has to keep the two sources of "cannot ask"
    // apart. From the check, biometryNotEnrolled keeps its name and unlocks; from the prompt the
    // same code is renamed "authenticationFailed" and does not. The error with domain "elsewhere"
    // becomes "unknown", which also stays locked.
    const Case cases[] = {
        {true, true, std::nullopt, std::nullopt, true},
        {true, false, laError(C::userCancel), "userCancel", false},
        {true, false, laError(C::authenticationFailed), "authenticationFailed", false},
        {false, false, laError(C::biometryNotAvailable), "biometryNotAvailable", true},
        {false, false, laError(C::biometryNotEnrolled), "biometryNotEnrolled", true},
        {true, false, PlatformError{"elsewhere", 42}, "unknown", false},
        // "Cannot ask" said by the prompt itself, not by the check before it, is a failure.
        {true, false, laError(C::biometryNotAvailable), "authenticationFailed", false},
        {true, false, laError(C::biometryNotEnrolled), "authenticationFailed", false},
    };
    for (const auto& c : cases) {
        BiometricFixture f({.enable = true, .showOnLoad = true});
        BiometricStartupUnlock unlock;
        EXPECT_TRUE(unlock.showOnLoad());
        if (c.available) f.auth().setAvailable(true);
        else f.auth().setAvailable(false, c.error);
        std::vector<std::pair<bool, std::optional<std::string>>> answers;
        unlock.start("Unlock", [&](bool ok, std::optional<std::string> error) { answers.emplace_back(ok, error); });
        // After a failed check no prompt is open, so there is nothing to answer.
        if (c.available) {
            EXPECT_EQ(f.auth().prompts().back().reason, "Unlock");
            f.auth().answer(c.success, c.error);
        }
        f.platform.runUntilIdle();
        // Exactly one answer on either path: none would leave the splash waiting, and a second
        // would reach it after it had decided.
        ASSERT_EQ(answers.size(), 1u) << c.key.value_or("success");
        EXPECT_EQ(answers[0], std::make_pair(c.success, c.key));
        EXPECT_EQ(startupUnlockCountsAsDone(answers[0].first, answers[0].second), c.unlocks)
            << c.key.value_or("success");
    }
}

TEST(TarnwickBiometric, ShowOnLoadNeedsBothFlags) {
    // Leaving showOnLoad out counts as false, and showOnLoad without enable has no effect.
    const std::pair<BiometricAuth, bool> cases[] = {{{.enable = true}, false},
                                                    {{.enable = true, .showOnLoad = false}, false},
                                                    {{.enable = false, .showOnLoad = true}, false},
                                                    {{.enable = true, .showOnLoad = true}, true}};
    for (const auto& [settings, expected] : cases) {
        BiometricFixture f(settings);
        EXPECT_EQ(f.module->showBiometricAuthOnLoad(), expected);
    }
    // The plain fixture is used because BiometricFixture puts settings in. With no biometric
    // settings at all, the shared instance can still be made and answers false.
    AppFixture none;
    none.config().biometricAuth.reset();
    EXPECT_FALSE(TarnwickBiometric::shared().showBiometricAuthOnLoad());
}

TEST(TarnwickBiometric, ComparisonFormDropsSchemeAndOneWwwAndEndsInASlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.example.com", "example.com/"},
        {"http://example.com/a/", "example.com/a/"},
        {"example.com?q=1", "example.com?q=1/"},
        {"HTTPS://www.example.com/", "HTTPS://www.example.com/"},
        {"https://www.www.example.com", "www.example.com/"},
        {"", "/"},
    };
    for (const auto& [url, form] : cases) EXPECT_EQ(TarnwickBiometric::getUrlWithoutProtocolAndWWW(url), form) << url;
}

}  // namespace
