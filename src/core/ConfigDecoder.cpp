/*
 * Turns JSON into a TarnwickConfigData record or into the first problem found, named by its JSON
 * path. parseConfig screens the text, lets the library's SAX parser drive DocumentBuilder, and
 * hands the finished tree to decodeConfig. There a Decoder walks tree and record together:
 * decodeRecord passes a FieldReader to the record's fields overload, which calls back into decode
 * for each member until scalars are reached. A mismatch throws Failure, which decodeConfig and
 * decodeAppIdentity catch and store as the result's error. Oddities that do not stop loading, such
 * as unknown keys, are collected along the way.
 */
#include "core/ConfigDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <unordered_set>

#include "platform/values/BoundedJson.h"
#include "platform/values/Characters.h"

namespace twk::core {

namespace {

using nlohmann::json;

// ---- Field lists: one per record, in declaration order -------------------------
// `v(key, field)` reads one member; a std::optional field may be absent or null.

template <class V>
void fields(V& v, CustomUserAgent& r) {
    // A member left out of its list is never written, and its key is reported as unknown when the
    // JSON holds it. The order of the calls decides which problem is reported when several fields
    // are wrong, because decoding stops at the first.
    v("type", r.type);
    v("value", r.value);
}
template <class V>
void fields(V& v, RegexInternalExternalRule& r) {
    v("regex", r.regex);
    v("type", r.type);
}
template <class V>
void fields(V& v, RegexInternalExternal& r) {
    v("rules", r.rules);
}
template <class V>
void fields(V& v, InterComm& r) {
    v("apiKey", r.apiKey);
}
template <class V>
void fields(V& v, StickyFooterButton& r) {
    v("icon", r.icon);
    v("link", r.link);
    v("label", r.label);
}
template <class V>
void fields(V& v, StickyFooterData& r) {
    v("regEx", r.regEx);
    v("tabs", r.tabs);
    v("bgColor", r.bgColor);
    v("iconColor", r.iconColor);
    v("activeIconColor", r.activeIconColor);
    v("textColor", r.textColor);
    v("activeTextColor", r.activeTextColor);
    v("iconFontSize", r.iconFontSize);
    v("fontSize", r.fontSize);
}
template <class V>
void fields(V& v, StickyFooter& r) {
    v("enable", r.enable);
    v("data", r.data);
}
template <class V>
void fields(V& v, SecondaryFooterMenuItem& r) {
    v("label", r.label);
    v("url", r.url);
    v("fileName", r.fileName);
}
template <class V>
void fields(V& v, SecondaryFooterMenu& r) {
    v("regex", r.regex);
    v("bgColor", r.bgColor);
    v("textColor", r.textColor);
    v("bottomMargin", r.bottomMargin);
    v("items", r.items);
}
template <class V>
void fields(V& v, SecondaryFooter& r) {
    v("menus", r.menus);
}
template <class V>
void fields(V& v, FABDataItem& r) {
    v("regex", r.regex);
    v("url", r.url);
    v("fileName", r.fileName);
    v("bgColor", r.bgColor);
    v("position", r.position);
    v("shape", r.shape);
}
template <class V>
void fields(V& v, NavigationLoader& r) {
    v("type", r.type);
    v("bgColor", r.bgColor);
    v("loaderColor", r.loaderColor);
    v("enableShadow", r.enableShadow);
    v("animationBgColor", r.animationBgColor);
    v("animationSize", r.animationSize);
    v("animationShape", r.animationShape);
    v("width", r.width);
    v("height", r.height);
}
template <class V>
void fields(V& v, AdMobData& r) {
    v("regex", r.regex);
    v("adId", r.adId);
    v("adType", r.adType);
    v("position", r.position);
    v("initialShowDelay", r.initialShowDelay);
}
template <class V>
void fields(V& v, AdMobAds& r) {
    v("data", r.data);
}
template <class V>
void fields(V& v, Element& r) {
    v("type", r.type);
    v("value", r.value);
    v("fileName", r.fileName);
    v("textColor", r.textColor);
    v("fontSize", r.fontSize);
    v("fontWeight", r.fontWeight);
}
template <class V>
void fields(V& v, Page& r) {
    v("elements", r.elements);
    v("topMarginPercent", r.topMarginPercent);
    v("showSkipButton", r.showSkipButton);
}
template <class V>
void fields(V& v, ButtonData& r) {
    v("text", r.text);
    v("textColor", r.textColor);
    v("btnBgColor", r.btnBgColor);
    v("borderColor", r.borderColor);
    v("url", r.url);
    v("borderWidth", r.borderWidth);
    v("roundedCornerPercent", r.roundedCornerPercent);
}
template <class V>
void fields(V& v, PageIndicator& r) {
    v("activeColor", r.activeColor);
    v("inactiveColor", r.inactiveColor);
}
template <class V>
void fields(V& v, Onboarding& r) {
    v("pages", r.pages);
    v("actionButtons", r.actionButtons);
    v("skipButton", r.skipButton);
    v("pageIndicator", r.pageIndicator);
    v("bgColor", r.bgColor);
    v("version", r.version);
    v("onboardingShowInterval", r.onboardingShowInterval);
    v("showAlways", r.showAlways);
    v("showOnAppUpdate", r.showOnAppUpdate);
}
template <class V>
void fields(V& v, NoInternetData& r) {
    v("pages", r.pages);
    v("actionButtons", r.actionButtons);
    v("bgColor", r.bgColor);
}
template <class V>
void fields(V& v, DownloadFileManager& r) {
    v("enable", r.enable);
    v("title", r.title);
    v("titleBarBgColor", r.titleBarBgColor);
    v("titleBarContentColor", r.titleBarContentColor);
    v("downloadButtonText", r.downloadButtonText);
    v("textColor", r.textColor);
    v("btnBgColor", r.btnBgColor);
    v("borderColor", r.borderColor);
    v("borderWidth", r.borderWidth);
    v("roundedCornerPercent", r.roundedCornerPercent);
}
template <class V>
void fields(V& v, AppShortcutData& r) {
    v("label", r.label);
    v("url", r.url);
    v("fileName", r.fileName);
}
template <class V>
void fields(V& v, BiometricAuth& r) {
    v("enable", r.enable);
    v("showOnLoad", r.showOnLoad);
    v("enableDomainWhitelisting", r.enableDomainWhitelisting);
    v("whiteListDomains", r.whiteListDomains);
}
template <class V>
void fields(V& v, WidgetPageSetting& r) {
    v("regex", r.regex);
}
template <class V>
void fields(V& v, MurmelWidgetConf& r) {
    v("widgetId", r.widgetId);
    v("fileName", r.fileName);
    v("iconPosition", r.iconPosition);
    v("pageSetting", r.pageSetting);
}
template <class V>
void fields(V& v, MurmelData& r) {
    v("active", r.active);
    v("data", r.data);
    v("widgetUrl", r.widgetUrl);
}
template <class V>
void fields(V& v, OfferCard& r) {
    v("enabled", r.enabled);
}
template <class V>
void fields(V& v, Appsflyer& r) {
    v("enable", r.enable);
}
template <class V>
void fields(V& v, SocialLogin& r) {
    v("enable", r.enable);
}
template <class V>
void fields(V& v, AppIdentity& r) {
    v("appId", r.appId);
    v("name", r.name);
    v("version", r.version);
    v("versionCode", r.versionCode);
    v("icon", r.icon);
    v("trackingUsageDescription", r.trackingUsageDescription);
}
// The record at "$". Its nested records are reached through their own lists, so one bad required
// value deep inside fails the whole configuration.
template <class V>
void fields(V& v, TarnwickConfigData& r) {
    v("launchUrl", r.launchUrl);
    v("globalCssString", r.globalCssString);
    v("globalJsString", r.globalJsString);
    v("customUserAgent", r.customUserAgent);
    v("disableCaching", r.disableCaching);
    v("enablePullToRefresh", r.enablePullToRefresh);
    v("disableWebViewOverScrolling", r.disableWebViewOverScrolling);
    v("customUrlScheme", r.customUrlScheme);
    v("openLinkInSameWebview", r.openLinkInSameWebview);
    v("regexInternalExternal", r.regexInternalExternal);
    v("enableFullScreen", r.enableFullScreen);
    v("showTopSafeArea", r.showTopSafeArea);
    v("showBottomSafeArea", r.showBottomSafeArea);
    v("statusBarColor", r.statusBarColor);
    v("safeAreaColor", r.safeAreaColor);
    v("orientationType", r.orientationType);
    v("maxProgress", r.maxProgress);
    v("pageNavigationLoader", r.pageNavigationLoader);
    v("navigationLoader", r.navigationLoader);
    v("stickyFooter", r.stickyFooter);
    v("secondaryFooter", r.secondaryFooter);
    v("floatingActionButtonData", r.floatingActionButtonData);
    v("admobAds", r.admobAds);
    v("showSplashImage", r.showSplashImage);
    v("splashWithAnimation", r.splashWithAnimation);
    v("splashFullScreen", r.splashFullScreen);
    v("splashBackgroundColor", r.splashBackgroundColor);
    // Spelt with "BG", unlike "animationBgColor" in NavigationLoader. Keys match exactly, so
    // changing the capitals would turn the key into an unknown one.
    v("animationBGColor", r.animationBGColor);
    v("splashIconWidth", r.splashIconWidth);
    v("splashIconHeight", r.splashIconHeight);
    v("splashTiming", r.splashTiming);
    v("onboarding", r.onboarding);
    v("noInternetData", r.noInternetData);
    v("downloadFileManager", r.downloadFileManager);
    v("keepScreenOn", r.keepScreenOn);
    v("requestTrackingConsentOnLoad", r.requestTrackingConsentOnLoad);
    v("enableInAppReview", r.enableInAppReview);
    v("oneSignalId", r.oneSignalId);
    v("onesignalNotificationOptInOptOut", r.onesignalNotificationOptInOptOut);
    v("appShortcuts", r.appShortcuts);
    v("biometricAuth", r.biometricAuth);
    v("murmelData", r.murmelData);
    v("interComm", r.interComm);
    v("offerCard", r.offerCard);
    v("appsflyer", r.appsflyer);
    v("socialLogin", r.socialLogin);
    v("enableFirebaseNotification", r.enableFirebaseNotification);
    v("enableFirebaseEvents", r.enableFirebaseEvents);
    v("enableInAppPurchase", r.enableInAppPurchase);
    v("enableBarcode", r.enableBarcode);
    v("enableBackgroundLocation", r.enableBackgroundLocation);
    v("enableHapticEffect", r.enableHapticEffect);
    v("enableNativeContacts", r.enableNativeContacts);
    v("enableFBAppEvents", r.enableFBAppEvents);
    // A fault in this block fails the whole record here. decodeAppIdentity reads the same block
    // alone, so it can still deliver the identity when another part of the document is wrong.
    v("appIdentity", r.appIdentity);
}

// ---- Type traits ------------------------------------------------------------------

template <class T>
struct IsOptional : std::false_type {};
// FieldReader asks this trait whether a key may be absent, so wrapping a field in std::optional is
// all it takes to stop requiring it.
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Thrown from any depth of the decoder to abandon the walk at once. It is not a std::exception, so
// a caller of Decoder has to catch this type by name.
struct Failure {
    ConfigProblem problem;
};

// How much of a long text an error message quotes.
constexpr std::size_t kQuotedBytes = 40;

// A short, printable quotation of a value for error messages: strings are
// shown as JSON (escaped, cut after 40 bytes), other scalars by value.
std::string quote(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("the Boolean ") + (j.get<bool>() ? "true" : "false");
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "the number " + j.dump();
        case json::value_t::string: {
            const auto& text = j.get_ref<const std::string&>();
            const auto shown = platform::utf8Prefix(text, kQuotedBytes);
            // A cut is detected by comparing lengths, and the dots go outside the closing quote so
            // they can't be read as part of the value. The replace handler matters because dump
            // would otherwise throw on invalid UTF-8.
            return "the string " + json(std::string(shown)).dump(-1, ' ', false, json::error_handler_t::replace) +
                   (shown.size() < text.size() ? "..." : "");
        }
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}

template <class T>
std::string expected();

// Joins the table's texts in table order, so cases with the texts a and b give "a", "b" with the
// quotes included.
template <class T>
requires RawValueEnum<T> std::string listedTexts() {
    std::string text;
    for (const auto& [value, raw] : EnumCases<T>::values) {
        (void)value;
        if (!text.empty()) text += ", ";
        text += "\"" + std::string(raw) + "\"";
    }
    return text;
}

template <class T>
requires RawValueEnum<T> std::string expectedEnum() { return "one of " + listedTexts<T>(); }

template <class T>
std::string expected() {
    // The branch order matters only where types overlap; an optional is described by what it
    // holds, so std::optional<bool> gives "a Boolean". Whatever matches no branch is taken for a
    // record and called an object.
    if constexpr (std::is_same_v<T, bool>) return "a Boolean";
    else if constexpr (std::is_same_v<T, std::int64_t>) return "an integer";
    else if constexpr (std::is_same_v<T, double>) return "a number";
    else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, AdType>) return "a string";
    else if constexpr (RawValueEnum<T>) return expectedEnum<T>();
    else if constexpr (IsVector<T>::value) return "an array";
    else if constexpr (IsOptional<T>::value) return expected<typename T::value_type>();
    else return "an object";
}

// One decode overload per kind of field: each checks the JSON type, then writes `out` or throws
// Failure. The two lists grow over the whole walk, so a Decoder serves one document only.
class Decoder {
public:
    std::vector<std::string> unknownKeys;
    std::vector<std::string> unlistedValues;

    [[noreturn]] void fail(const std::string& path, const std::string& what, const json& found) {
        throw Failure{{path, "expected " + what + ", found " + quote(found)}};
    }

    void decode(const json& j, const std::string& path, bool& out) {
        if (!j.is_boolean()) fail(path, expected<bool>(), j);
        out = j.get<bool>();
    }

    void decode(const json& j, const std::string& path, std::int64_t& out) {
        // is_number_integer is also true for unsigned values, so those are excluded here and
        // range-checked below. The parser stores 5 as unsigned and -5 as signed.
        if (j.is_number_integer() && !j.is_number_unsigned()) {
            out = j.get<std::int64_t>();
            return;
        }
        if (j.is_number_unsigned()) {
            const auto u = j.get<std::uint64_t>();
            // Compared as unsigned, since a cast made first could wrap: 9223372036854775807
            // passes, while 9223372036854775808 would turn negative and is refused instead.
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                out = static_cast<std::int64_t>(u);
                return;
            }
            fail(path, "an integer within the signed 64-bit range", j);
        }
        if (j.is_number_float()) {
            // JSON has one number type: 4.0 or 1e2 is a whole number too.
            const double d = j.get<double>();
            // The upper bound is exclusive because 2^63 is a double but no int64, and casting it
            // would be undefined; -2^63 fits, so the lower bound is inclusive. 1e2 gives 100,
            // while 4.5 fails the trunc test and falls through to the error.
            if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
                out = static_cast<std::int64_t>(d);
                return;
            }
        }
        fail(path, expected<std::int64_t>(), j);
    }

    void decode(const json& j, const std::string& path, double& out) {
        // Integers are accepted too, so 5 loads as 5.0; beyond 2^53 an integer may be rounded to
        // the nearest double.
        if (!j.is_number()) fail(path, expected<double>(), j);
        out = j.get<double>();
    }

    void decode(const json& j, const std::string& path, std::string& out) {
        if (!j.is_string()) fail(path, expected<std::string>(), j);
        out = j.get<std::string>();
    }

    // Keeps any text as it stands, with no table of cases to check against, so nothing is
    // collected in unlistedValues.
    void decode(const json& j, const std::string& path, AdType& out) {
        if (!j.is_string()) fail(path, expected<AdType>(), j);
        out.rawValue = j.get<std::string>();
    }

    template <class E>
    requires RawValueEnum<E>
    void decode(const json& j, const std::string& path, E& out) {
        // A value that is not a string always fails, even for an enumeration with an `unlisted`
        // case. A string outside the table fails only when the enumeration has no such case.
        if (j.is_string()) {
            if (auto value = fromRawValue<E>(j.get_ref<const std::string&>())) {
                out = *value;
                return;
            }
            // A text of a newer or misspelt case: the feature treats it as its
            // "any other value", so one odd field never blanks the whole app.
            if constexpr (KeepsUnlistedValues<E>) {
                out = E::unlisted;
                unlistedValues.push_back(path + " is " + quote(j) + " (listed: " + listedTexts<E>() + ")");
                return;
            }
        }
        fail(path, expected<E>(), j);
    }

    template <class T>
    void decode(const json& j, const std::string& path, std::optional<T>& out) {
        // Only null is forgiven. A present value of the wrong type still throws, so an optional
        // field is never silently dropped because it is malformed.
        if (j.is_null()) {
            out.reset();
            return;
        }
        // Decoded into a local first, so `out` keeps its former content if the inner decode
        // throws.
        T value{};
        decode(j, path, value);
        out = std::move(value);
    }

    template <class T>
    void decode(const json& j, const std::string& path, std::vector<T>& out) {
        // One bad element fails the whole array; none is skipped. A null element fails too, unless
        // T is itself optional. The index in the path counts from 0, so the second element of
        // "$.a" is "$.a[1]".
        if (!j.is_array()) fail(path, expected<std::vector<T>>(), j);
        out.clear();
        out.reserve(j.size());
        std::size_t index = 0;
        for (const auto& element : j) {
            T value{};
            decode(element, path + "[" + std::to_string(index) + "]", value);
            out.push_back(std::move(value));
            ++index;
        }
    }

    // Records: every type with a field list.
    template <class R>
    void decodeRecord(const json& j, const std::string& path, R& out) {
        if (!j.is_object()) fail(path, "an object", j);
        FieldReader reader{*this, j, path, {}};
        // Must run before the loop below, because these calls fill reader.known as well as the
        // record. Nested records are decoded inside them, so their unknown keys are collected
        // before those of this object.
        fields(reader, out);
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char* key : reader.known) {
                // Compares characters, not pointers, as it.key() is a std::string. The scan is
                // linear, which suits lists of a few dozen keys at most.
                if (it.key() == key) {
                    known = true;
                    break;
                }
            }
            // An unknown key is a remark, not a failure, and its value is not looked into, so a
            // whole unknown object yields a single entry.
            if (!known) unknownKeys.push_back(jsonPathMember(path, it.key()));
        }
    }

    // Narrowed to class types that have no overload of their own, which leaves the records. A new
    // record type needs a fields overload, or this stops compiling.
    template <class R>
    requires std::is_class_v<R> &&(!IsOptional<R>::value) && (!IsVector<R>::value) &&
        (!std::is_same_v<R, std::string>)&&(!std::is_same_v<R, AdType>)void decode(const json& j,
                                                                                   const std::string& path, R& out) {
        decodeRecord(j, path, out);
    }

private:
    // The `v` of the field lists. It refers to decodeRecord's arguments instead of copying them,
    // so it must not outlive that call.
    struct FieldReader {
        Decoder& decoder;
        const json& object;
        const std::string& path;
        std::vector<const char*> known;

        template <class T>
        void operator()(const char* key, T& field) {
            // Noted whether or not the object holds the key, so a single field list serves both
            // reading and the search for unknown keys.
            known.push_back(key);
            const std::string childPath = jsonPathMember(path, key);
            const auto it = object.find(key);
            // An absent key resets an optional field but is an error for a required one. A null in
            // a required field gets past this test and is refused by the type check in decode, as
            // in "expected a string, found null".
            if constexpr (IsOptional<T>::value) {
                if (it == object.end()) {
                    field.reset();
                    return;
                }
                decoder.decode(*it, childPath, field);
            } else {
                if (it == object.end()) {
                    throw Failure{{childPath, "required key missing (expected " + expected<T>() + ")"}};
                }
                decoder.decode(*it, childPath, field);
            }
        }
    };
};

// Builds the document as the library's own parser does (a repeated key keeps
// its last value) while knowing the JSON path of every value: repeated keys
// are listed, and a number too large for a double is reported where it stands.
class DocumentBuilder final : public json::json_sax_t {
public:
    // Keeps a view of the text for working out line and column, so the buffer must outlive the
    // builder.
    explicit DocumentBuilder(std::string_view text) : text_(text) {}

    json root;
    std::vector<std::string> repeatedKeys;  // in document order, each path once
    std::optional<ConfigProblem> problem;

    // Each handler returns true to let the parser go on; only parse_error returns false, after
    // setting `problem`.
    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& key) override {
        auto& frame = open_.back();
        // Asked before the new value arrives: place has already stored the value of an earlier
        // equal key, so finding the key now means a repeat.
        const bool repeated = frame.value->contains(key);
        frame.key = std::move(key);
        if (repeated) {
            auto path = childPath();
            // childPath reads frame.key, so the key is stored above first. A third occurrence
            // finds its path in the set and adds nothing.
            if (reported_.insert(path).second) repeatedKeys.push_back(std::move(path));
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token, const json::exception& e) override {
        if (e.id == kNumberOverflow) {
            // The token is the whole number, which can be any length; quote its start.
            const auto shown = platform::utf8Prefix(token, kQuotedBytes);
            problem =
                ConfigProblem{childPath(), "expected a number within the range of a double, found " +
                                               std::string(shown) + (shown.size() < token.size() ? "..." : "") +
                                               " at " + lineAndColumn(position - std::min(position, token.size()))};
            return false;
        }
        // The library's text: "[json.exception.parse_error.101] parse error at line L, column C: reason; last
        // read: '...'". Keep the position and the reason; the echo of the bytes read may be binary.
        std::string message = e.what();
        // The search finds the words with a space, not the "parse_error" with an underscore in the
        // bracketed tag, so the tag is cut off. Text without either mark is kept whole.
        if (auto at = message.find("parse error"); at != std::string::npos) message = message.substr(at);
        if (auto echo = message.find("; last read:"); echo != std::string::npos) message.resize(echo);
        problem = ConfigProblem{"", "malformed JSON: " + message};
        return false;
    }

private:
    static constexpr int kNumberOverflow = 406;

    // `value` points into the tree under `root`. It stays valid because a parent array gains no
    // element while its child is open, so its storage can't move under an open child.
    struct Frame {
        json* value;      // an open array or object
        std::string key;  // in an object: the key of the value being read
    };

    // The path of the value being read, made only when a message needs it:
    // in each open array the last element, or in the innermost the next one.
    std::string childPath() const {
        std::string path = "$";
        for (std::size_t i = 0; i < open_.size(); ++i) {
            const auto& frame = open_[i];
            if (!frame.value->is_array()) {
                path = jsonPathMember(path, frame.key);
                continue;
            }
            // An outer array already holds the container being read, so its index is size minus 1;
            // the innermost one doesn't hold the next value yet. After {"a":[5, an oversized
            // number is at "$.a[1]"; inside {"a":[5,{"b": the path is "$.a[1].b".
            const bool innermost = i + 1 == open_.size();
            path += "[" + std::to_string(frame.value->size() - (innermost ? 0 : 1)) + "]";
        }
        return path;
    }

    // Stores a value where the parse stands and returns its final address, which open needs for
    // its frame.
    json* place(json value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        auto& frame = open_.back();
        if (frame.value->is_array()) {
            frame.value->push_back(std::move(value));
            return &frame.value->back();
        }
        // Finds the slot of a repeated key or makes a new one; assigning to it is what lets the
        // last value win.
        auto& slot = (*frame.value)[frame.key];
        slot = std::move(value);
        return &slot;
    }
    bool add(json value) {
        place(std::move(value));
        return true;
    }
    bool open(json value) {
        // place runs before the push, while the parent is still the innermost frame; the other way
        // round the container would be put into itself.
        open_.push_back({place(std::move(value)), {}});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    // "line L, column C" of a byte offset, counted as the parser counts them.
    std::string lineAndColumn(std::size_t offset) const {
        const auto before = text_.substr(0, std::min(offset, text_.size()));
        const auto lines = std::count(before.begin(), before.end(), '\n');
        const auto lineStart = before.rfind('\n');
        const auto column = lineStart == std::string_view::npos ? before.size() + 1 : before.size() - lineStart;
        return "line " + std::to_string(lines + 1) + ", column " + std::to_string(column);
    }

    std::string_view text_;
    std::vector<Frame> open_;
    std::unordered_set<std::string> reported_;
};

// Accepts ASCII letters, digits, "_" and "$", with no digit in front: "tab2" passes, while "2tab"
// and the empty key do not.
bool isIdentifier(std::string_view key) {
    if (key.empty()) return false;
    auto head = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; };
    if (!head(key.front())) return false;
    for (char c : key) {
        if (!head(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

}  // namespace

std::string jsonPathMember(const std::string& parent, std::string_view key) {
    if (isIdentifier(key)) return parent + "." + std::string(key);
    // Brackets keep paths unambiguous: a key "a.b" becomes $["a.b"] and can't be mistaken for two
    // steps.
    return parent + "[" + json(std::string(key)).dump(-1, ' ', false, json::error_handler_t::replace) + "]";
}

std::string quotedValue(const nlohmann::json& value) { return quote(value); }

ConfigDecodeResult decodeConfig(const nlohmann::json& root) {
    ConfigDecodeResult result;
    Decoder decoder;
    try {
        // Filled locally and moved out only at the end, so a failed decode returns the error
        // alone, without a half-filled record or the lists gathered so far.
        TarnwickConfigData config;
        decoder.decode(root, "$", config);
        result.config = std::move(config);
        result.unknownKeys = std::move(decoder.unknownKeys);
        result.unlistedValues = std::move(decoder.unlistedValues);
        // Sorted because nested keys are collected before those of the enclosing object.
        // unlistedValues keep the order in which the walk met them.
        std::sort(result.unknownKeys.begin(), result.unknownKeys.end());
    } catch (const Failure& failure) {
        result.error = failure.problem;
    }
    return result;
}

AppIdentityDecodeResult decodeAppIdentity(const nlohmann::json& root) {
    AppIdentityDecodeResult result;
    // A root that is no object, or has no such key, gives an empty result without an error. A null
    // block does as well, since the identity is decoded as an optional.
    if (!root.is_object()) return result;
    const auto it = root.find("appIdentity");
    if (it == root.end()) return result;
    Decoder decoder;
    try {
        decoder.decode(*it, jsonPathMember("$", "appIdentity"), result.identity);
        result.unknownKeys = std::move(decoder.unknownKeys);
        std::sort(result.unknownKeys.begin(), result.unknownKeys.end());
    } catch (const Failure& failure) {
        result.identity.reset();
        result.error = failure.problem;
    }
    return result;
}

ConfigDecodeResult parseConfig(std::string_view text) {
    ConfigDecodeResult result;
    // The parser would take a NUL byte for the end of the text and ignore the rest.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        result.error = ConfigProblem{"", "malformed JSON: unexpected NUL byte at byte offset " + std::to_string(nul)};
        return result;
    }
    // Measured on the raw text, so a document that is too deep is refused before any tree is
    // built. A depth of exactly the limit is accepted.
    if (platform::jsonTextDepth(text) > platform::kMaxJsonDepth) {
        const auto limit = std::to_string(platform::kMaxJsonDepth);
        result.error = ConfigProblem{"", "JSON nested deeper than " + limit + " levels (expected at most " + limit +
                                             " levels of arrays and objects)"};
        return result;
    }
    DocumentBuilder builder(text);
    try {
        // The returned flag can be ignored: a false result comes with `problem` set by
        // parse_error. The call is strict by default, so anything but whitespace after the
        // document is an error.
        json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const json::exception& e) {
        builder.problem = ConfigProblem{"", std::string("malformed JSON: ") + e.what()};
    }
    if (builder.problem) {
        result.error = std::move(builder.problem);
        return result;
    }
    result = decodeConfig(builder.root);
    // Has to follow the assignment above, which replaces the whole result. Repeated keys are
    // passed on only with a decoded configuration.
    if (result.config) result.repeatedKeys = std::move(builder.repeatedKeys);
    return result;
}

}  // namespace twk::core
