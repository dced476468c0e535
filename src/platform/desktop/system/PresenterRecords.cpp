// What the presenter records in its test mode, and the answers a test's
// script gives its alerts, apart from the windows it draws.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/system/GtkPresenter.h"

namespace twk::platform::desktop {

namespace {

// Anything other than mainWebView is written as "keyWindowTop", so a further host value would need
// its own branch here.
const char* hostName(PresentationHost host) {
    return host == PresentationHost::mainWebView ? "mainWebView" : "keyWindowTop";
}

const char* styleName(AlertAction::Style style) {
    switch (style) {
        case AlertAction::Style::defaultStyle: return "default";
        case AlertAction::Style::cancel: return "cancel";
        case AlertAction::Style::destructive: return "destructive";
    }
    // Reached only by a value outside the three styles; the switch has no default label, so a
    // compiler can warn when a style is added without a name.
    return "default";
}

const char* kindName(ShareItem::Kind kind) {
    switch (kind) {
        case ShareItem::Kind::url: return "url";
        case ShareItem::Kind::text: return "text";
        case ShareItem::Kind::file: return "file";
    }
    return "text";
}

// Keeps absent and empty apart in the record: no text gives JSON null, an empty text gives "".
nlohmann::json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// The same three characters stand for a secret of whatever length, so the record does not give
// away how long it was, or that it was empty.
constexpr const char* kSecureMask = "***";

}  // namespace

// The first cancel action wins, then the first default one, then index 0. For example, {default,
// cancel} gives 1, {destructive, default} gives 1, a lone destructive action gives 0, and no
// actions give nothing.
std::optional<std::size_t> closingActionIndex(const Alert& alert) {
    const auto& actions = alert.actions;
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i].style == AlertAction::Style::cancel) return i;
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i].style == AlertAction::Style::defaultStyle) return i;
    if (!actions.empty()) return 0;
    return std::nullopt;
}

AlertOutcome scriptedOutcome(const Alert& alert, const std::optional<DialogAnswer>& answer) {
    AlertOutcome outcome;
    std::vector<std::string> typed;
    if (answer && answer->button) {
        // A button index takes precedence over a title. One that is out of range leaves the answer
        // unscripted, and the title is not tried instead.
        if (*answer->button < alert.actions.size()) {
            outcome.action = *answer->button;
            outcome.scripted = true;
            typed = answer->fieldTexts;
        }
    } else if (answer) {
        // With two actions of the same title, the first one is taken.
        for (std::size_t i = 0; i < alert.actions.size(); ++i) {
            if (alert.actions[i].title != answer->action) continue;
            outcome.action = i;
            outcome.scripted = true;
            typed = answer->fieldTexts;
            break;
        }
    }
    // With no usable answer the alert ends as if it were closed, and `typed` stays empty.
    if (!outcome.scripted) outcome.action = closingActionIndex(alert);
    // The result has exactly one text per field of the alert. With fields prefilled "a" and "b"
    // and typed {"x"}, it is {"x", "b"}; surplus typed texts are dropped.
    for (std::size_t i = 0; i < alert.textFields.size(); ++i)
        outcome.fieldTexts.push_back(i < typed.size() ? typed[i] : alert.textFields[i].text);
    return outcome;
}

nlohmann::json alertRecord(PresentationHost host, const Alert& alert, const AlertOutcome& outcome) {
    // Made an array explicitly, because a default JSON value is null and an alert without fields
    // would then be recorded as null instead of [].
    nlohmann::json fields = nlohmann::json::array();
    for (const auto& field : alert.textFields)
        fields.push_back({{"placeholder", field.placeholder},
                          {"text", field.secureEntry ? kSecureMask : field.text},
                          {"secure", field.secureEntry}});
    nlohmann::json actions = nlohmann::json::array();
    for (const auto& action : alert.actions)
        actions.push_back({{"title", action.title}, {"style", styleName(action.style)}});
    nlohmann::json texts = nlohmann::json::array();
    for (std::size_t i = 0; i < outcome.fieldTexts.size(); ++i) {
        // The index is checked first because an outcome may carry more texts than the alert has
        // fields.
        const bool secure = i < alert.textFields.size() && alert.textFields[i].secureEntry;
        texts.push_back(secure ? kSecureMask : outcome.fieldTexts[i]);
    }
    // `outcome.action`, when set, must be an index into this same alert's actions, as
    // scriptedOutcome() gives it; it is used below without a range check.
    return {{"kind", "alert"},
            {"host", hostName(host)},
            {"title", optionalText(alert.title)},
            {"message", optionalText(alert.message)},
            {"origin", optionalText(alert.origin)},
            {"fields", fields},
            {"actions", actions},
            {"answer", outcome.action ? nlohmann::json(alert.actions[*outcome.action].title) : nlohmann::json(nullptr)},
            {"fieldTexts", texts},
            {"scripted", outcome.scripted}};
}

nlohmann::json shareSheetRecord(PresentationHost host, const ShareSheet& sheet) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& item : sheet.items) items.push_back({{"kind", kindName(item.kind)}, {"value", item.value}});
    return {{"kind", "shareSheet"}, {"host", hostName(host)}, {"items", items}};
}

nlohmann::json inAppBrowserRecord(PresentationHost host, const std::string& url) {
    return {{"kind", "inAppBrowser"}, {"host", hostName(host)}, {"url", url}};
}

}  // namespace twk::platform::desktop
