#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/WebNavigation.h"

namespace twk::platform {

class WebViewPort;

// What a web view's pages get from the app: user scripts, and the named
// handlers of the messages they post.

enum class UserScriptInjectionTime { atDocumentStart, atDocumentEnd };

struct UserScript {
    std::string source{};
    UserScriptInjectionTime injectionTime = UserScriptInjectionTime::atDocumentEnd;
    bool forMainFrameOnly = true;
    friend bool operator==(const UserScript&, const UserScript&) = default;
};

// A message a page posted to a named handler
// (window.webkit.messageHandlers.<name>.postMessage(body)). An engine hands
// on a message from a frame that may not send page actions (see
// isFromMainFrameOrSameOrigin) without its body, which it never reads: the
// app's handlers take nothing from such frames.
struct ScriptMessage {
    std::string name{};
    nlohmann::json body{};
    FrameInfo frame{};                     // the posting frame and its origin
    std::weak_ptr<WebViewPort> webView{};  // the web view whose page posted it
};

class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    virtual void didReceiveScriptMessage(const ScriptMessage& message) = 0;
};

// The ordered user scripts and the named message handlers shared by every web
// view made with one configuration (a pop-up shares its opener's). Handlers are
// held strongly, as the platform does. Engines mirror it through listeners;
// scripts added later apply from the next document on.
class UserContentController {
public:
    using Listener = std::function<void(const UserContentController&)>;

    void addUserScript(UserScript script);
    void removeAllUserScripts();
    const std::vector<UserScript>& userScripts() const { return scripts_; }

    // False (and nothing changes) when a handler of that name exists already.
    bool add(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name);
    void removeScriptMessageHandler(const std::string& name);
    std::shared_ptr<ScriptMessageHandler> handler(const std::string& name) const;
    std::vector<std::string> handlerNames() const;

    // Called after every change. Returns an id for removeListener.
    std::uint64_t addListener(Listener listener);
    void removeListener(std::uint64_t id);

private:
    void changed();
    std::vector<UserScript> scripts_;
    std::vector<std::pair<std::string, std::shared_ptr<ScriptMessageHandler>>> handlers_;
    std::vector<std::pair<std::uint64_t, Listener>> listeners_;
    std::uint64_t nextListener_ = 1;
};

}  // namespace twk::platform
