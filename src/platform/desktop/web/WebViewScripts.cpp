/*
 * Builds the scripts that run in web pages and reads back, as JSON, what the bridge script
 * reports. Each builder copies a source from page_scripts and writes shared constants over its
 * $...$ placeholders, so that scripts in separate worlds agree on event names and limits. In the
 * other direction parseBridgeReport checks the kind and the frame first, then the fields of that
 * kind, and passes a message's text to parsePageMessageText, which applies the bounds on size,
 * depth and number of values. No state is kept between calls, and a malformed report yields none.
 */
#include "platform/desktop/web/WebViewScripts.h"

#include "PageScripts.h"
#include "platform/values/BoundedJson.h"

namespace twk::platform::desktop {

namespace {

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again: turning "a" into "aa" in "aba" gives "aabaa" and ends. `from` must not be empty,
// since an empty string matches at every position and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// `main` and `origin` must be there with the right type, or the whole frame is refused. A missing
// or mistyped `url` is tolerated and leaves info.url at its default.
std::optional<FrameInfo> parseFrame(const nlohmann::json& frame) {
    if (!frame.is_object()) return std::nullopt;
    const auto main = frame.find("main");
    const auto origin = frame.find("origin");
    const auto url = frame.find("url");
    if (main == frame.end() || !main->is_boolean() || origin == frame.end() || !origin->is_string())
        return std::nullopt;
    FrameInfo info;
    info.isMainFrame = main->get<bool>();
    info.securityOrigin = originFromSerialisation(origin->get<std::string>());
    if (url != frame.end() && url->is_string()) info.url = url->get<std::string>();
    return info;
}

std::string tooLargeLine(const std::string& size, const SecurityOrigin& from) {
    return "page message: dropped a message of " + size + " bytes (more than " + std::to_string(kMaxPageMessageBytes) +
           ") from " + originText(from);
}

// A field of another type counts as missing, while an empty string counts as present. Testing the
// type first keeps get from throwing on an odd report.
std::optional<std::string> stringField(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::string bridgeWorldScript() {
    std::string source = page_scripts::kBridgeWorldSource;
    replaceAll(source, "$HANDLER$", kBridgeHandler);
    // $EVENT$ does not match inside $CALL_EVENT$ or $FRAME_FOCUS_EVENT$, because its leading
    // dollar sign has to match too, so these replacements do not depend on their order.
    replaceAll(source, "$EVENT$", kPageMessageEvent);
    replaceAll(source, "$MAX_MESSAGE$", std::to_string(kMaxPageMessageBytes));
    replaceAll(source, "$CALL_EVENT$", kCallEvent);
    replaceAll(source, "$FRAME_FOCUS_EVENT$", kFrameFocusEvent);
    replaceAll(source, "$KEYBOARD_PORT_KEY$", kKeyboardPortKey);
    replaceAll(source, "$PRESS_ANSWER_MS$", std::to_string(kPressAnswerMs));
    return source;
}

std::string focusGuardScript() {
    std::string source = page_scripts::kFocusGuardSource;
    // bridgeWorldScript writes in the same constant; a name changed on one side alone would leave
    // the page's world and the bridge world on different events.
    replaceAll(source, "$FRAME_FOCUS_EVENT$", kFrameFocusEvent);
    return source;
}

std::string callerHintScript() {
    std::string source = page_scripts::kCallerHintSource;
    replaceAll(source, "$CALL_EVENT$", kCallEvent);
    return source;
}

std::string pageApiScript(const std::vector<std::string>& handlerNames) {
    std::string source = page_scripts::kPageApiSource;
    // A JSON array is a valid script literal once the two line separators that
    // JSON allows in strings are escaped.
    std::string names = nlohmann::json(handlerNames).dump();
    replaceAll(names, "\xE2\x80\xA8", "\\u2028");
    replaceAll(names, "\xE2\x80\xA9", "\\u2029");
    // The names "a" and "b" arrive in the script as the literal ["a","b"], and an empty vector as
    // [].
    replaceAll(source, "$NAMES$", names);
    replaceAll(source, "$EVENT$", kPageMessageEvent);
    return source;
}

SecurityOrigin originFromSerialisation(const std::string& origin) {
    // An absent or opaque origin becomes the default SecurityOrigin. Anything else has the shape
    // of a URL without a path, so originOfUrl can read it.
    if (origin.empty() || origin == "null") return {};
    return originOfUrl(origin);
}

// For example, the 9 bytes of ["a","b"] take 13 inside the report, as each of the four quotes
// gains a backslash.
std::size_t maxBridgeReportBytes() {
    // The message's text is a string inside the report: escaping can double
    // its quotes and backslashes; the frame's fields are short.
    return 2 * kMaxPageMessageBytes + 64 * 1024;
}

// `refusal` is written when a bound is exceeded and left as it was otherwise, so a caller that
// reuses one string has to empty it between calls.
std::optional<PageMessageText> parsePageMessageText(std::string_view text, const SecurityOrigin& from,
                                                    std::string* refusal) {
    if (text.size() > kMaxPageMessageBytes) {
        if (refusal) *refusal = tooLargeLine(std::to_string(text.size()), from);
        return std::nullopt;
    }
    // Any script can hand the bridge a text: its depth and its values are
    // counted before anything is built from it. The array around the body is
    // one level, and it and the handler's name are two values.
    auto bounded = parseBoundedJson(text, kMaxJsonDepth + 1, kMaxPageMessageValues + 2);
    if (bounded.failure == JsonParseFailure::tooDeep) {
        if (refusal)
            *refusal = "page message: dropped a message nested deeper than " + std::to_string(kMaxJsonDepth) +
                       " levels from " + originText(from);
        return std::nullopt;
    }
    if (bounded.failure == JsonParseFailure::tooManyValues) {
        if (refusal)
            *refusal = "page message: dropped a message of more than " + std::to_string(kMaxPageMessageValues) +
                       " values from " + originText(from);
        return std::nullopt;
    }
    auto& parsed = bounded.value;
    // Text that is not valid JSON ends here too, with no value. The body may be any JSON value:
    // ["save",null] is accepted with a null body, while ["save"] is not.
    if (!parsed || !parsed->is_array() || parsed->size() != 2 || !(*parsed)[0].is_string()) return std::nullopt;
    return PageMessageText{(*parsed)[0].get<std::string>(), std::move((*parsed)[1])};
}

std::optional<BridgeReport> parseBridgeReport(const nlohmann::json& report, std::string* refusal) {
    if (!report.is_object()) return std::nullopt;
    const auto kind = stringField(report, "kind");
    // Asking contains first matters, because at throws for a missing key.
    const auto frame = report.contains("frame") ? parseFrame(report.at("frame")) : std::nullopt;
    if (!kind || !frame) return std::nullopt;
    BridgeReport out;
    out.frame = *frame;
    if (const auto opener = report.find("opener"); opener != report.end() && opener->is_boolean())
        out.topHasOpener = opener->get<bool>();
    if (const auto top = stringField(report, "top")) out.topAddress = *top;

    // The frame has to be in `out` by now, since the refusal names its origin. Returning none from
    // here lets a branch refuse and leave in one statement.
    const auto tooLarge = [&](const std::string& size) {
        if (refusal) *refusal = tooLargeLine(size, out.frame.securityOrigin);
        return std::nullopt;
    };
    if (*kind == "message") {
        PageMessage message;
        // A negative, fractional or missing length is ignored and stays 0; it does not cost the
        // message.
        if (const auto length = report.find("length"); length != report.end() && length->is_number_unsigned())
            message.length = length->get<std::size_t>();
        const auto name = stringField(report, "name");
        // Read in place: the text can be as long as the bound.
        if (const auto data = report.find("data"); data != report.end()) {
            if (!data->is_string()) return std::nullopt;
            auto text = parsePageMessageText(data->get_ref<const std::string&>(), out.frame.securityOrigin, refusal);
            // The name beside the text is optional but must agree with the one inside it: "save"
            // with ["save",1] passes, "save" with ["load",1] is dropped.
            if (!text || (name && *name != text->name)) return std::nullopt;
            message.name = std::move(text->name);
            message.body = std::move(text->body);
        } else if (name) {
            // Without the text the message still goes out under its handler's name, with a null
            // body.
            message.name = *name;
        } else {
            return std::nullopt;
        }
        out.what = std::move(message);
    } else if (*kind == "navigation") {
        const auto url = stringField(report, "url");
        const auto main = report.find("targetMain");
        const auto form = report.find("form");
        const auto window = report.find("window");
        const auto user = report.find("user");
        if (!url || main == report.end() || !main->is_boolean()) return std::nullopt;
        // Optional flags read as false when absent or not boolean, so a hint with just `url` and
        // `targetMain` is valid. The test against end() must come first, before the iterator is
        // dereferenced.
        const auto flag = [&](const nlohmann::json::const_iterator& it) {
            return it != report.end() && it->is_boolean() && it->get<bool>();
        };
        out.what = NavigationHint{*url, main->get<bool>(), flag(form), flag(window), flag(user)};
    } else if (*kind == "withdraw") {
        const auto url = stringField(report, "url");
        if (!url) return std::nullopt;
        out.what = HintWithdrawn{*url};
    } else if (*kind == "settled") {
        const auto url = stringField(report, "url");
        if (!url) return std::nullopt;
        out.what = HintSettled{*url};
    } else if (*kind == "frameElement") {
        const auto url = stringField(report, "url");
        if (!url) return std::nullopt;
        out.what = FrameElementHint{*url};
    } else if (*kind == "subframe") {
        out.what = SubframeStarted{};
    } else if (*kind == "call") {
        const auto active = report.find("active");
        if (active == report.end() || !active->is_boolean()) return std::nullopt;
        out.what = CallHint{active->get<bool>()};
    } else if (*kind == "key") {
        const auto acts = report.find("acts");
        const auto own = report.find("own");
        if (acts == report.end() || !acts->is_boolean() || own == report.end() || !own->is_boolean())
            return std::nullopt;
        out.what = KeyLanded{acts->get<bool>(), own->get<bool>()};
    } else if (*kind == "tooLarge") {
        const auto length = report.find("length");
        // The number goes into the line as its JSON text, so 3000000 reads "3000000 bytes";
        // without a number it reads "unknown bytes".
        return tooLarge(length != report.end() && length->is_number() ? length->dump() : "unknown");
    } else {
        // An unknown kind is refused, as `what` would otherwise still hold its first alternative,
        // an empty PageMessage.
        return std::nullopt;
    }
    return out;
}

}  // namespace twk::platform::desktop
