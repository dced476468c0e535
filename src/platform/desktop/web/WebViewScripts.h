#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/WebView.h"

namespace twk::platform::desktop {

// The script world in which the adapter's own scripts run, apart from the
// page's scripts, and the one message handler registered in it.
inline constexpr const char* kBridgeWorld = "tarnwick-bridge";
inline constexpr const char* kBridgeHandler = "relay";
// The DOM event by which the page's API hands a message to the bridge world.
inline constexpr const char* kPageMessageEvent = "tarnwick-script-message";
// The DOM event by which the page's window.open and dialog functions tell the
// bridge world that a call starts ("start") or ends ("end").
inline constexpr const char* kCallEvent = "tarnwick-call";
// The DOM event by which a page of the top document's origin tells its bridge
// world that its script is giving the keyboard to one of its frames: fired on
// the frame's element as the page calls its focus() (cancelable: the bridge
// world cancels it to refuse the focus() of a frame of another origin with no
// press of the user's behind it) or reads its contentWindow.
inline constexpr const char* kFrameFocusEvent = "tarnwick-frame-focus";
// The key of the message by which a frame's bridge world hands its parent's
// bridge world the port on which it asks whether the parent's page moved the
// keyboard into it.
inline constexpr const char* kKeyboardPortKey = "tarnwick-keyboard-port";
// How long after the user's latest press in a page of the top document's
// origin that page's own script may give one of its frames the keyboard
// (in the press's handler, or once the frame it opened has loaded). A press
// is a pointer button or a touch on anything but text the user types in, or
// Return, Enter or Space that acts; typing is none.
inline constexpr int kPressAnswerMs = 5000;

// Runs in the bridge world of every frame at document start. It forwards the
// messages that the page posts through the page API with the frame it runs in
// (main or not, origin, URL), computed in its own world where the page cannot
// change them, and sends the navigation hints described in NavigationFrames
// and where each Return, Enter and Space went (KeyLanded). In a frame of
// another origin than the top document's, it hands the keyboard back to the
// frame's parent when a script moved it into the frame without the user,
// unless the parent's page of the top document's origin moved it there in
// answer to the user's press (the parent's bridge world says so), or it came
// in that script's call from another frame of the same origin where the user
// had put it (that frame's bridge world says so).
std::string bridgeWorldScript();

// Runs in the page's world of every frame at document start, before the
// page's own scripts: wraps window.open, alert, confirm and prompt so that
// each call is announced to the bridge world before and after it runs.
std::string callerHintScript();

// Runs in the page's world of every frame at document start, before the
// page's own scripts: in a frame of another origin than the top document's,
// focus(), window.focus() and the other calls that give an element the
// keyboard (a dialog's showModal(), show(), close() and requestClose(), a
// popover's showPopover(), hidePopover() and togglePopover(),
// reportValidity(), requestSubmit(), select(), a script's click) do nothing
// of the kind while the keyboard is in another frame, unless a press of the
// user's in this frame is under way or the keyboard is in a frame of this
// frame's origin; in a document of the top document's origin, a frame
// element's focus() and contentWindow tell the bridge world
// (kFrameFocusEvent), and do as before unless the bridge world refuses.
//
// The scripts are files of their own in platform/desktop/web/scripts, read
// into the build unchanged; these functions write in the values they name.
std::string focusGuardScript();

// Runs in the page's world of every frame at document start: defines
// window.webkit.messageHandlers.<name>.postMessage(body) for each name, which
// hands the JSON text of [name, body] to the bridge world. Names present
// already are left alone, so running it again adds only new names.
std::string pageApiScript(const std::vector<std::string>& handlerNames);

// What the bridge world reports.
struct PageMessage {
    std::string name;
    // Null when the report came without the message's text: the frame may not
    // send a body (neither the main frame nor of the top document's origin),
    // or the text is still to be read (see parsePageMessageText).
    nlohmann::json body;
    // The length of the text as the page counts it (UTF-16 units, never more
    // than its UTF-8 bytes); 0 when the report came without it.
    std::size_t length = 0;
};
struct NavigationHint {
    std::string url;
    bool targetsMainFrame = true;
    bool isForm = false;
    bool opensWindow = false;  // the link or form opens a new window
    bool byUser = false;       // a click the user made, not a script's
};
// The click or submit announced for `url` was cancelled.
struct HintWithdrawn {
    std::string url;
};
// The handlers of the click or submit announced for `url` are over.
struct HintSettled {
    std::string url;
};
struct FrameElementHint {
    std::string url;
};
struct SubframeStarted {};
// A call of window.open or a dialog started (`active`) or ended in the frame;
// a call that does not say it ended is taken as ended after its turn of the
// page.
struct CallHint {
    bool active = false;
};

// Return, Enter or Space went down in the frame (a key of the user's, not a
// repeat): `acts` when the focus was not text the user types in, or was a
// field of one line and the key Return or Enter; `own` when the keyboard is
// in the frame by the user (a press in it, a Tab), not by a script of the
// page (OutsideOpenings::keyLanded).
struct KeyLanded {
    bool acts = false;
    bool own = false;
};

struct BridgeReport {
    FrameInfo frame;
    // The top window of the posting frame was opened by another window.
    bool topHasOpener = false;
    // The URL of the top document, or only its origin ("scheme://host:port")
    // when the posting frame may not read more; empty when unknown.
    std::string topAddress;
    std::variant<PageMessage, NavigationHint, HintWithdrawn, HintSettled, FrameElementHint, SubframeStarted, CallHint,
                 KeyLanded>
        what;
};

// None for anything malformed (the page cannot reach the bridge world, but a
// report is still checked rather than trusted to be well formed). A message
// report names its handler; its text ("data"), when there, is read by
// parsePageMessageText and must name the same handler. A message longer than
// kMaxPageMessageBytes is refused (the bridge world sends only the length of
// such a message, as a "tooLarge" report); `refusal`, when given, then gets
// one line that says so.
std::optional<BridgeReport> parseBridgeReport(const nlohmann::json& report, std::string* refusal = nullptr);

// The text of a page message: the JSON of [handler name, body]. One longer
// than kMaxPageMessageBytes, or whose body nests deeper than kMaxJsonDepth or
// holds more than kMaxPageMessageValues values (platform/BoundedJson.h), is
// refused before it is parsed, with one line in
// `refusal` (when given) naming `from`; anything else that is not such a pair
// is none, without a line. Safe on any thread.
struct PageMessageText {
    std::string name;
    nlohmann::json body;
};
std::optional<PageMessageText> parsePageMessageText(std::string_view text, const SecurityOrigin& from,
                                                    std::string* refusal = nullptr);

// The longest report text that can carry a message within the bound: a
// longer one is refused before it is parsed.
std::size_t maxBridgeReportBytes();

// An origin as a script serialises it ("https://host:port", "null" when opaque).
SecurityOrigin originFromSerialisation(const std::string& origin);

}  // namespace twk::platform::desktop
