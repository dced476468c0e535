#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "platform/Files.h"
#include "platform/Presenter.h"
#include "platform/Printing.h"
#include "platform/SystemServices.h"

namespace twk::platform {

// Keeps back what would come up over the app while it may show nothing of
// itself (its start-up lock is not answered yet), and shows it once it may, in
// the order it was asked for. Whatever goes through the presenter and the
// print dialog this hold hands out waits here: a page's dialogs, the login
// prompt, the share sheet, the in-app browser, the print dialog; so does what
// it hands to another program through the system services and the document
// preview (a page's address for the browser or mail, a file for its viewer),
// and what the app puts through present() itself (its toasts). What must show
// meanwhile (the lock's own prompt) goes to the presenter underneath.
//
// A held question keeps its asker waiting, as one on screen does: nothing is
// answered on the user's behalf. What is still held when the hold goes away
// (the app ends) goes with it, unshown. Main thread only.
class PresentationHold : public std::enable_shared_from_this<PresentationHold> {
public:
    // Holds while `held` answers true; none never holds.
    void holdWhile(std::function<bool()> held);
    // Shows what waits, oldest first, unless `held` still answers true. What
    // one of them asks for meanwhile takes its turn after those before it.
    void showHeld();
    std::size_t heldCount() const { return waiting_.size(); }
    // Whether a presentation asked for now would wait.
    bool waits() const { return !waiting_.empty() || holding(); }

    // Drops what waits, unshown, as the app's end drops what is on screen.
    void drop() { waiting_.clear(); }

    // Shows now, or keeps `show` until the hold ends. Nothing goes past what
    // already waits.
    void present(std::function<void()> show);

    // The presenter over `inner` whose presentations go through this hold. Its
    // hosts are `inner`'s at every moment, held or not, so that a caller that
    // looks for a host before presenting finds it, and waits.
    std::shared_ptr<Presenter> presenter(std::shared_ptr<Presenter> inner);
    // The print dialog over `inner`, through this hold. A web view gone by the
    // time its turn comes prints nothing.
    std::shared_ptr<Printing> printing(std::shared_ptr<Printing> inner);
    // The system services over `inner`: what they hand to another program
    // (openUrl) goes through this hold; their answers and the idle setting
    // are `inner`'s at once.
    std::shared_ptr<SystemServices> systemServices(std::shared_ptr<SystemServices> inner);
    // The document preview over `inner`, through this hold.
    std::shared_ptr<DocumentPreview> documentPreview(std::shared_ptr<DocumentPreview> inner);

private:
    bool holding() const { return held_ && held_(); }

    std::function<bool()> held_;
    std::deque<std::function<void()>> waiting_;
};

}  // namespace twk::platform
