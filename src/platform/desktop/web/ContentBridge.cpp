#include "platform/desktop/web/ContentBridge.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <variant>

#include "platform/Services.h"
#include "platform/desktop/web/GtkWebView.h"
#include "platform/desktop/web/WebEngineSession.h"
#include "platform/values/BoundedJson.h"

namespace twk::platform::desktop {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

// ---------------------------------------------------------------------------
// One user content controller mirrored into one WebKitUserContentManager
// ---------------------------------------------------------------------------

ContentBridge::ContentBridge(std::shared_ptr<UserContentController> controller)
    : controller_(std::move(controller)),
      manager_(GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())),
      messages_({.offMain = [this](std::function<void()> task) { reader_.post(std::move(task)); },
                 .onMain = runLater,
                 .deliver =
                     [this](const ScriptMessage& message) {
                         if (auto handler = controller_->handler(message.name))
                             guarded("page message", [&] { handler->didReceiveScriptMessage(message); });
                     },
                 .log = [](const std::string& line) { platform::log(line); }},
                kMaxPageMessageBytesInFlight) {
    const std::string signal = std::string("script-message-received::") + kBridgeHandler;
    g_signal_connect(manager_.get(), signal.c_str(), G_CALLBACK(onReport), this);
    webkit_user_content_manager_register_script_message_handler(manager_.get(), kBridgeHandler, kBridgeWorld);
    rebuild();
}

ContentBridge::~ContentBridge() {
    if (listener_) controller_->removeListener(listener_);
    g_signal_handlers_disconnect_by_data(manager_.get(), this);
    webkit_user_content_manager_unregister_script_message_handler(manager_.get(), kBridgeHandler, kBridgeWorld);
}

void ContentBridge::listen() {
    std::weak_ptr<ContentBridge> weak = weak_from_this();
    listener_ = controller_->addListener([weak](const UserContentController&) {
        if (auto self = weak.lock()) self->rebuild();
    });
}

void ContentBridge::addView(const std::shared_ptr<GtkWebView>& view) {
    std::erase_if(views_, [](const auto& w) { return w.expired(); });
    views_.push_back(view);
}

void ContentBridge::addScript(const std::string& source, WebKitUserContentInjectedFrames frames,
                              WebKitUserScriptInjectionTime time, const char* world) {
    auto script = GOwned<WebKitUserScript, webkit_user_script_unref>::adopt(
        world ? webkit_user_script_new_for_world(source.c_str(), frames, time, world, nullptr, nullptr)
              : webkit_user_script_new(source.c_str(), frames, time, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager_.get(), script.get());
}

// Scripts follow the controller from the next document on, as the port
// says; handler names added later also reach the current main documents.
void ContentBridge::rebuild() {
    webkit_user_content_manager_remove_all_scripts(manager_.get());
    addScript(bridgeWorldScript(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
              kBridgeWorld);
    addScript(callerHintScript(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
              nullptr);
    addScript(focusGuardScript(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
              nullptr);
    const auto names = controller_->handlerNames();
    const auto api = pageApiScript(names);
    addScript(api, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr);
    for (const auto& s : controller_->userScripts())
        addScript(
            s.source, s.forMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            s.injectionTime == UserScriptInjectionTime::atDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                        : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
            nullptr);
    bool added = false;
    for (const auto& n : names) added = added || std::find(names_.begin(), names_.end(), n) == names_.end();
    names_ = names;
    if (!added) return;
    for (const auto& weak : views_)
        if (auto view = weak.lock()) view->pageApiNamesChanged(api);
}

// The engine does not say which of the views sharing this manager (an
// opener and the windows its pages opened) a report comes from. The view
// showing the report's top document is taken; when that leaves more than
// one, a page whose top window has an opener is taken for the newest
// pop-up among them, any other for the first view that is not a pop-up.
std::shared_ptr<GtkWebView> ContentBridge::attribute(const BridgeReport& report) {
    std::erase_if(views_, [](const auto& w) { return w.expired(); });
    std::vector<std::shared_ptr<GtkWebView>> all, shown;
    for (const auto& weak : views_) all.push_back(weak.lock());
    if (all.size() == 1) return all.front();
    // An origin's serialisation has nothing after its authority; a URL
    // of the web always has at least a path.
    const auto authority = report.topAddress.find("://");
    const bool isOrigin =
        authority != std::string::npos && report.topAddress.find_first_of("/?#", authority + 3) == std::string::npos;
    for (const auto& view : all) {
        const auto url = view->url();
        if (!url || report.topAddress.empty()) continue;
        const bool match = isOrigin ? isSameOrigin(originOfUrl(*url), originFromSerialisation(report.topAddress))
                                    : *url == report.topAddress;
        if (match) shown.push_back(view);
    }
    const auto& candidates = shown.empty() ? all : shown;
    if (candidates.size() == 1) return candidates.front();
    std::shared_ptr<GtkWebView> first, firstPlain, lastPopup;
    for (const auto& view : candidates) {
        if (!first) first = view;
        if (view->isPopup()) lastPopup = view;
        else if (!firstPlain) firstPlain = view;
    }
    if (report.topHasOpener && lastPopup) return lastPopup;
    return firstPlain ? firstPlain : first;
}

void ContentBridge::onReport(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto self = static_cast<ContentBridge*>(data)->shared_from_this();
    guarded("page report", [&] { self->receive(value); });
}

void ContentBridge::receive(JSCValue* value) {
    if (!jsc_value_is_object(value)) return;
    // A message's text is taken out of the report before anything is
    // converted: the rest is small, and says whether the text is wanted.
    GObjectPtr<JSCValue> text;
    if (jsc_value_object_has_property(value, "data")) {
        text = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(value, "data"));
        jsc_value_object_delete_property(value, "data");
    }
    auto envelope = GText::adopt(jsc_value_to_json(value, 0));
    if (!envelope) return;
    if (const std::size_t size = std::strlen(envelope.get()); size > maxBridgeReportBytes()) {
        envelope.reset();
        platform::log("page message: dropped a report of " + std::to_string(size) + " bytes unparsed");
        return;
    }
    auto json = parseBoundedJson(envelope.get());
    envelope.reset();
    if (!json.value) return;
    std::string refusal;
    auto report = parseBridgeReport(*json.value, &refusal);
    if (!refusal.empty()) platform::log(refusal);
    if (!report) return;
    if (auto* message = std::get_if<PageMessage>(&report->what)) return receiveMessage(*report, *message, text.get());
    deliver(std::move(*report));
}

// The frame is checked before the text is read: a frame that may not send
// page actions has its message handed on without a body (its handler drops
// it with its own line), and its text is never converted.
void ContentBridge::receiveMessage(const BridgeReport& report, PageMessage& message, JSCValue* text) {
    if (!controller_->handler(message.name)) return;
    ScriptMessage envelope{std::move(message.name), nullptr, report.frame, attribute(report)};
    const bool mayPost = isFromMainFrameOrSameOrigin(envelope);
    if (!text || !jsc_value_is_string(text)) {
        // Sent without a text by a frame the bridge world took for another
        // origin's: one the app takes for its own loses the message.
        if (mayPost)
            platform::log("page message: dropped a message without a body from " +
                          originText(report.frame.securityOrigin));
        else messages_.postRead(std::move(envelope));
        return;
    }
    if (!mayPost) return messages_.postRead(std::move(envelope));
    if (!messages_.admits(envelope, message.length)) return;
    auto utf8 = std::shared_ptr<char>(jsc_value_to_string(text), g_free);
    if (!utf8) return;
    const std::string_view bytes(utf8.get());
    messages_.post(std::move(envelope), {std::move(utf8), bytes});
}

void ContentBridge::deliver(BridgeReport report) {
    auto view = attribute(report);
    std::visit(Overloaded{
                   [&](const PageMessage&) {},
                   [&](const NavigationHint& h) {
                       if (view)
                           view->frames().navigationHint(h.url, h.targetsMainFrame, h.isForm, report.frame,
                                                         h.opensWindow, h.byUser);
                   },
                   [&](const HintWithdrawn& h) {
                       if (view) view->frames().withdrawHint(h.url, report.frame);
                   },
                   [&](const HintSettled& h) {
                       if (view) view->frames().settleHint(h.url, report.frame);
                   },
                   [&](const FrameElementHint& h) {
                       if (view) view->frames().frameElementHint(h.url, report.frame);
                   },
                   [&](const SubframeStarted&) {
                       if (view) view->frames().subframeSeen();
                   },
                   [&](const CallHint& h) {
                       if (view) view->frames().callReport(report.frame, h.active);
                   },
                   [&](const KeyLanded& k) {
                       if (view) view->frames().openings().keyLanded(k.acts, k.own);
                   },
               },
               report.what);
}

// ---------------------------------------------------------------------------
// Scripts the app runs in a view's page, and their results
// ---------------------------------------------------------------------------

void GtkWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    if (!completion) {
        webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        return;
    }
    webkit_web_view_evaluate_javascript(
        view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ScriptCompletion> completion(static_cast<ScriptCompletion*>(data));
            GErrorPtr error;
            auto value = GObjectPtr<JSCValue>::adopt(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
            ScriptResult out;
            if (!value) {
                out.error = error ? error->message : "JavaScript evaluation failed";
            } else if (!jsc_value_is_undefined(value.get())) {
                if (auto json = GText::adopt(jsc_value_to_json(value.get(), 0))) {
                    auto parsed = parseBoundedJson(json.get());
                    json.reset();
                    if (parsed.failure == JsonParseFailure::tooDeep) {
                        out.error = "JavaScript result nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
                        platform::log("evaluateJavaScript: dropped a result nested deeper than " +
                                      std::to_string(kMaxJsonDepth) + " levels");
                    } else if (!parsed.value) {
                        out.error = "JavaScript result is not JSON";
                    } else {
                        out.value = std::move(parsed.value);
                    }
                } else {
                    out.error = "JavaScript execution returned a result of an unsupported type";
                }
            }
            value.reset();
            error.reset();
            guarded("script completion", [&] { (*completion)(out); });
        },
        new ScriptCompletion(std::move(completion)));
}

void GtkWebView::pageApiNamesChanged(const std::string& script) {
    // A view that has loaded nothing has no document to reach: its first one
    // gets the names from the user script. Evaluating here would start its
    // web process early and, with the engine's reply, a script engine in this
    // process.
    if (!webkit_web_view_get_uri(view_.get())) return;
    webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

}  // namespace twk::platform::desktop
