#include "platform/PresentationHold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/DeviceDoubles.h"
#include "platform/headless/DownloadDoubles.h"
#include "platform/headless/LocationAndPrintDoubles.h"
#include "platform/headless/RecordingWebView.h"

using namespace twk::platform;
using headless::RecordingPresenter;
using headless::RecordingPrinting;
using headless::RecordingWebView;
using Kind = RecordingPresenter::Presentation::Kind;

namespace {

// A hold over recording doubles, held while `held` is true.
struct HeldDoubles {
    HeldDoubles() {
        hold->holdWhile([this] { return held; });
        presenter = hold->presenter(shown);
        printing = hold->printing(printed);
    }
    Alert alert(const std::string& message, std::vector<std::string>* answers = nullptr) {
        Alert a;
        a.message = message;
        a.actions.push_back({"OK", AlertAction::Style::defaultStyle, [answers](const std::vector<std::string>&) {
                                 if (answers) answers->push_back("OK");
                             }});
        return a;
    }
    static ShareSheet sheet(const std::string& text) {
        ShareSheet s;
        s.items.push_back({ShareItem::Kind::text, text});
        return s;
    }
    // What reached the presenter and the print dialog, in order.
    std::vector<std::string> seen() const {
        std::vector<std::string> out;
        for (const auto& p : shown->presentations)
            out.push_back(p.kind == Kind::alert        ? "alert " + p.alert.message.value_or("")
                          : p.kind == Kind::shareSheet ? "share " + p.shareSheet.items.at(0).value
                                                       : "browser " + p.url);
        return out;
    }

    bool held = true;
    std::shared_ptr<PresentationHold> hold = std::make_shared<PresentationHold>();
    std::shared_ptr<RecordingPresenter> shown = std::make_shared<RecordingPresenter>();
    std::shared_ptr<RecordingPrinting> printed = std::make_shared<RecordingPrinting>();
    std::shared_ptr<Presenter> presenter;
    std::shared_ptr<Printing> printing;
};

}  // namespace

// While held nothing reaches the presenter underneath, whose hosts still
// answer; once shown, everything comes in the order asked, and what is asked
// between the end of the hold and the showing of the rest goes after it.
TEST(PresentationHold, KeepsEveryKindUntilTheHoldEndsAndShowsThemInOrder) {
    HeldDoubles d;
    std::vector<std::string> answers;
    d.presenter->presentAlert(PresentationHost::keyWindowTop, d.alert("Private 5", &answers), true);
    d.presenter->presentShareSheet(PresentationHost::mainWebView, d.sheet("Statement"), true);
    d.presenter->presentInAppBrowser(PresentationHost::mainWebView, "https://site.test/help", true);
    EXPECT_TRUE(d.seen().empty());
    EXPECT_TRUE(d.presenter->host(PresentationHost::mainWebView).has_value());
    d.shown->mainWebViewHost.reset();
    EXPECT_FALSE(d.presenter->host(PresentationHost::mainWebView).has_value());
    d.shown->mainWebViewHost = HostInfo{{390, 844}};

    d.hold->showHeld();
    EXPECT_TRUE(d.seen().empty());
    d.held = false;
    d.presenter->presentAlert(PresentationHost::mainWebView, d.alert("asked after the hold"), true);
    EXPECT_TRUE(d.seen().empty()) << "went past what waits";
    d.hold->showHeld();
    EXPECT_EQ(d.seen(), (std::vector<std::string>{"alert Private 5", "share Statement",
                                                  "browser https://site.test/help", "alert asked after the hold"}));
    EXPECT_TRUE(answers.empty()) << "answered for the user";
    ASSERT_TRUE(d.shown->tapAlertAction("OK"));
    ASSERT_TRUE(d.shown->tapAlertAction("OK"));
    EXPECT_EQ(answers, std::vector<std::string>{"OK"});
    d.presenter->presentInAppBrowser(PresentationHost::keyWindowTop, "https://site.test/now", true);
    EXPECT_EQ(d.seen().back(), "browser https://site.test/now");
}

// The print dialog waits its turn with the rest; a web view gone by then
// prints nothing. Dropped, what waits never shows nor answers.
TEST(PresentationHold, PrintsAViewStillThereAndDropsWhatWaitsUnanswered) {
    HeldDoubles d;
    auto kept = std::make_shared<RecordingWebView>();
    auto gone = std::make_shared<RecordingWebView>();
    d.presenter->presentShareSheet(PresentationHost::mainWebView, d.sheet("first"), true);
    d.printing->printWebView(*gone, true);
    d.printing->printWebView(*kept, false);
    gone.reset();
    EXPECT_TRUE(d.printed->requests.empty());
    d.held = false;
    d.hold->showHeld();
    ASSERT_EQ(d.printed->requests.size(), 1u);
    EXPECT_EQ(d.printed->requests[0].webView, kept);
    EXPECT_EQ(d.seen(), std::vector<std::string>{"share first"});

    d.held = true;
    std::vector<std::string> answers;
    d.presenter->presentAlert(PresentationHost::mainWebView, d.alert("never", &answers), true);
    d.printing->printWebView(*kept, true);
    d.hold->drop();
    d.held = false;
    d.hold->showHeld();
    EXPECT_EQ(d.printed->requests.size(), 1u);
    EXPECT_EQ(d.seen(), std::vector<std::string>{"share first"});
    EXPECT_TRUE(answers.empty());
}

// What goes to another program (an address for the browser or mail, a file
// for its viewer) waits with the rest and leaves once the hold ends; what the
// system services answer, and the idle setting, is had at once.
TEST(PresentationHold, HandsNothingToAnotherProgramUntilTheHoldEnds) {
    HeldDoubles d;
    auto opened = std::make_shared<headless::RecordingSystemServices>();
    auto previewed = std::make_shared<headless::RecordingDocumentPreview>();
    const auto system = d.hold->systemServices(opened);
    const auto preview = d.hold->documentPreview(previewed);
    d.presenter->presentAlert(PresentationHost::mainWebView, d.alert("Private 5"), true);
    system->openUrl("https://shop.example.org/");
    preview->present("/data/statement-5.pdf", true);
    system->openUrl("mailto:owner@example.com");
    EXPECT_TRUE(system->canOpenUrl("mailto:owner@example.com"));
    system->setIdleTimerDisabled(true);
    EXPECT_TRUE(opened->idleTimerDisabled);
    EXPECT_TRUE(system->isIdleTimerDisabled());
    EXPECT_TRUE(opened->openedUrls.empty());
    EXPECT_TRUE(previewed->presented.empty());

    d.held = false;
    d.hold->showHeld();
    EXPECT_EQ(d.seen(), std::vector<std::string>{"alert Private 5"});
    EXPECT_EQ(opened->openedUrls, (std::vector<std::string>{"https://shop.example.org/", "mailto:owner@example.com"}));
    EXPECT_EQ(previewed->presented, std::vector<std::filesystem::path>{"/data/statement-5.pdf"});
}
