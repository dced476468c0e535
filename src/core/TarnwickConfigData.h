/*
 * Defines the shape of a loaded configuration: a root record, the smaller records nested in it,
 * and tables that pair enumerators with their JSON texts. There is no logic here; the load fills
 * these types and the features read them. Leaf types stand before the records that hold them,
 * because std::optional members need complete types. Comparison runs member by member from the
 * root down, so a nested record without its own operator== would leave its holders without one
 * too. Designated initialisers must follow declaration order, so moving a field can break code
 * that builds a record.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/RawValue.h"

namespace twk::core {

// The configuration record and everything inside it. Every field is named
// exactly as its JSON key; std::optional marks a field the file may leave out
// (a JSON null counts as left out). Records are plain values: the app copies
// them freely and never writes the loaded one. docs/configuration.md lists
// each field with its type, default and reader. Optional fields have empty
// default initialisers, so designated initialisers may leave them out; a
// required text or list left out is flagged by -Wmissing-field-initializers.

// ---- Enumerations (stored as their raw texts) -------------------------------
// Each keeps a case `unlisted` (see RawValue.h): a text its table does not
// list loads as that case, and every reader gives it the meaning its feature
// gives "any other value" (most often: as if absent).

// Where a link opens: with the system, in place, or in the in-app browser.
enum class LinkHandleType { twkExternal, twkInternal, twkInApp, twkCustom, unlisted };

// A custom user-agent record of type `custom` replaces the agent; any other
// record appends its value.
enum class UserAgentType { custom, unlisted };

// A file can avoid naming one orientation in three ways: no key, `all`, or a text that becomes
// `unlisted`. The record keeps them apart, and of the three only the last gets a line in the
// load's log.
enum class OrientationType { all, portrait, landscape, unlisted };

enum class NavigationLoaderType { ProgressBar, VectorAnimation, CircularLoader, unlisted };
// FIXED_SIZE is not tied to the loader's `width` and `height`: those are separate optional fields,
// so a reader can meet this size with either of them absent.
enum class NavigationLoaderAnimationSize { FULL, LARGE, MEDIUM, SMALL, FIXED_SIZE, unlisted };
// Absent means rounded corners.
enum class NavigationLoaderAnimationShape { CIRCULAR, unlisted };

enum class FABPosition { left, right, center, unlisted };
// Absent means a square with rounded corners.
enum class FABShape { circular, unlisted };

enum class AdPosition { top, bottom, unlisted };

enum class ElementType { text, image, unlisted };

// The word order is mixed: corners name the vertical edge first (BOTTOM_LEFT), the middle
// positions name the side first (LEFT_CENTER). A text such as CENTER_LEFT is therefore not in the
// table and loads as `unlisted`.
enum class MurmelWidgetPosition { BOTTOM_LEFT, LEFT_CENTER, BOTTOM_RIGHT, RIGHT_CENTER, TOP_LEFT, TOP_RIGHT, unlisted };

// The kind of ad a rule asks for. The app never interprets it: it is carried
// unchanged to the outside ad listener, so any non-empty text is accepted.
struct AdType {
    // Held as text and not as an enumerator with a table, because `unlisted` would lose the
    // wording that has to be passed on. Equality compares the exact text, so "a" and "A" are
    // different kinds.
    std::string rawValue;
    friend bool operator==(const AdType&, const AdType&) = default;
};

// A specialisation must be declared before the first use that would instantiate EnumCases for its
// type, so the tables stand in the same header as the enumerations.
template <>
struct EnumCases<LinkHandleType> {
    // Four rows for five enumerators: `unlisted` has no row, so even the text "unlisted" in a file
    // counts as a value the table does not list. A new case needs an enumerator, a row and a
    // higher count; without the row its text would load as `unlisted`.
    static constexpr EnumTable<LinkHandleType, 4> values{{{LinkHandleType::twkExternal, "twkExternal"},
                                                          {LinkHandleType::twkInternal, "twkInternal"},
                                                          {LinkHandleType::twkInApp, "twkInApp"},
                                                          {LinkHandleType::twkCustom, "twkCustom"}}};
};
template <>
struct EnumCases<UserAgentType> {
    // With a single row, "custom" gives `custom` and another text gives `unlisted`. Both leave the
    // optional `type` filled, so a reader must compare its value and not just ask whether it is
    // there.
    static constexpr EnumTable<UserAgentType, 1> values{{{UserAgentType::custom, "custom"}}};
};
template <>
struct EnumCases<OrientationType> {
    static constexpr EnumTable<OrientationType, 3> values{{{OrientationType::all, "all"},
                                                           {OrientationType::portrait, "portrait"},
                                                           {OrientationType::landscape, "landscape"}}};
};
template <>
struct EnumCases<NavigationLoaderType> {
    // The quoted text is what ties a file to the code: an enumerator can be renamed without
    // touching existing files, but a changed string makes the old text load as `unlisted`.
    static constexpr EnumTable<NavigationLoaderType, 3> values{
        {{NavigationLoaderType::ProgressBar, "ProgressBar"},
         {NavigationLoaderType::VectorAnimation, "VectorAnimation"},
         {NavigationLoaderType::CircularLoader, "CircularLoader"}}};
};
template <>
struct EnumCases<NavigationLoaderAnimationSize> {
    static constexpr EnumTable<NavigationLoaderAnimationSize, 5> values{
        {{NavigationLoaderAnimationSize::FULL, "FULL"},
         {NavigationLoaderAnimationSize::LARGE, "LARGE"},
         {NavigationLoaderAnimationSize::MEDIUM, "MEDIUM"},
         {NavigationLoaderAnimationSize::SMALL, "SMALL"},
         {NavigationLoaderAnimationSize::FIXED_SIZE, "FIXED_SIZE"}}};
};
template <>
struct EnumCases<NavigationLoaderAnimationShape> {
    // Listed in upper case, while FABShape lists "circular" in lower case. The two tables are
    // independent, so keep each spelling as it is.
    static constexpr EnumTable<NavigationLoaderAnimationShape, 1> values{
        {{NavigationLoaderAnimationShape::CIRCULAR, "CIRCULAR"}}};
};
template <>
struct EnumCases<FABPosition> {
    static constexpr EnumTable<FABPosition, 3> values{
        {{FABPosition::left, "left"}, {FABPosition::right, "right"}, {FABPosition::center, "center"}}};
};
template <>
struct EnumCases<FABShape> {
    static constexpr EnumTable<FABShape, 1> values{{{FABShape::circular, "circular"}}};
};
template <>
struct EnumCases<AdPosition> {
    static constexpr EnumTable<AdPosition, 2> values{{{AdPosition::top, "top"}, {AdPosition::bottom, "bottom"}}};
};
template <>
struct EnumCases<ElementType> {
    static constexpr EnumTable<ElementType, 2> values{{{ElementType::text, "text"}, {ElementType::image, "image"}}};
};
template <>
struct EnumCases<MurmelWidgetPosition> {
    static constexpr EnumTable<MurmelWidgetPosition, 6> values{{{MurmelWidgetPosition::BOTTOM_LEFT, "BOTTOM_LEFT"},
                                                                {MurmelWidgetPosition::LEFT_CENTER, "LEFT_CENTER"},
                                                                {MurmelWidgetPosition::BOTTOM_RIGHT, "BOTTOM_RIGHT"},
                                                                {MurmelWidgetPosition::RIGHT_CENTER, "RIGHT_CENTER"},
                                                                {MurmelWidgetPosition::TOP_LEFT, "TOP_LEFT"},
                                                                {MurmelWidgetPosition::TOP_RIGHT, "TOP_RIGHT"}}};
};

// ---- Web view and links --------------------------------------------------------

struct CustomUserAgent {
    // `type` and `value` are optional independently of each other, so a record may carry a type
    // with nothing to apply, or a value with no type. Readers have to allow for both.
    std::optional<UserAgentType> type{};
    std::optional<std::string> value{};
    friend bool operator==(const CustomUserAgent&, const CustomUserAgent&) = default;
};

struct RegexInternalExternalRule {
    std::optional<std::string> regex{};
    // Not optional, so a rule built in code without a type is twkInternal. The pattern beside it
    // can be absent, which leaves a rule with a type but nothing to match.
    LinkHandleType type = LinkHandleType::twkInternal;
    friend bool operator==(const RegexInternalExternalRule&, const RegexInternalExternalRule&) = default;
};

struct RegexInternalExternal {
    // An absent list and an empty one are different states and compare unequal: `{}` leaves
    // `rules` absent, while `{"rules": []}` gives a present vector of size 0.
    std::optional<std::vector<RegexInternalExternalRule>> rules{};
    friend bool operator==(const RegexInternalExternal&, const RegexInternalExternal&) = default;
};

struct InterComm {
    std::optional<std::string> apiKey{};
    friend bool operator==(const InterComm&, const InterComm&) = default;
};

// ---- Page chrome ---------------------------------------------------------------

struct StickyFooterButton {
    // Both texts are required here, unlike `url` and `fileName` in SecondaryFooterMenuItem and
    // FABDataItem, so readers of a tab can use them without testing for absence.
    std::string icon;
    std::string link;
    std::optional<std::string> label{};
    friend bool operator==(const StickyFooterButton&, const StickyFooterButton&) = default;
};

struct StickyFooterData {
    // Spelled with a capital E, unlike `regex` in the other records. The field name is the JSON
    // key, so making the spelling uniform would stop existing files from loading: this field is
    // required.
    std::string regEx;
    std::vector<StickyFooterButton> tabs;
    std::optional<std::string> bgColor{};
    std::optional<std::string> iconColor{};
    std::optional<std::string> activeIconColor{};
    std::optional<std::string> textColor{};
    std::optional<std::string> activeTextColor{};
    std::optional<std::int64_t> iconFontSize{};
    std::optional<std::int64_t> fontSize{};
    friend bool operator==(const StickyFooterData&, const StickyFooterData&) = default;
};

struct StickyFooter {
    // A plain bool, so a footer built without it is off. Nothing ties it to `data`: `enable` can
    // be true while the list is absent or empty.
    bool enable = false;
    std::optional<std::vector<StickyFooterData>> data{};
    friend bool operator==(const StickyFooter&, const StickyFooter&) = default;
};

struct SecondaryFooterMenuItem {
    std::optional<std::string> label{};
    std::optional<std::string> url{};
    std::optional<std::string> fileName{};
    friend bool operator==(const SecondaryFooterMenuItem&, const SecondaryFooterMenuItem&) = default;
};

struct SecondaryFooterMenu {
    std::optional<std::string> regex{};
    std::optional<std::string> bgColor{};
    std::optional<std::string> textColor{};
    std::optional<std::int64_t> bottomMargin{};
    // Optional at two levels: the list may be absent, and an entry in it may be an empty slot.
    // `[null, {"label": "A"}]` has size 2 with the item at index 1, so test each entry before
    // dereferencing it.
    std::optional<std::vector<std::optional<SecondaryFooterMenuItem>>> items{};
    friend bool operator==(const SecondaryFooterMenu&, const SecondaryFooterMenu&) = default;
};

struct SecondaryFooter {
    // Entries may be empty slots, as in `items`. Reading one label from the root passes six
    // optionals: `secondaryFooter`, `menus`, the menu, `items`, the item and `label`.
    std::optional<std::vector<std::optional<SecondaryFooterMenu>>> menus{};
    friend bool operator==(const SecondaryFooter&, const SecondaryFooter&) = default;
};

struct FABDataItem {
    std::optional<std::string> regex{};
    std::optional<std::string> url{};
    std::optional<std::string> fileName{};
    std::optional<std::string> bgColor{};
    // Readers meet three outcomes: absent, a listed position, or `unlisted`. For example "top" is
    // listed for AdPosition but not for FABPosition, so on a button it becomes `unlisted`.
    std::optional<FABPosition> position{};
    std::optional<FABShape> shape{};
    friend bool operator==(const FABDataItem&, const FABDataItem&) = default;
};

struct NavigationLoader {
    std::optional<NavigationLoaderType> type{};
    std::optional<std::string> bgColor{};
    std::optional<std::string> loaderColor{};
    std::optional<bool> enableShadow{};
    std::optional<std::string> animationBgColor{};
    std::optional<NavigationLoaderAnimationSize> animationSize{};
    std::optional<NavigationLoaderAnimationShape> animationShape{};
    // Doubles, so a fraction such as 24.5 is kept, whereas `splashIconWidth` and
    // `splashIconHeight` hold whole numbers. Equality on them is exact, with no tolerance.
    std::optional<double> width{};
    std::optional<double> height{};
    friend bool operator==(const NavigationLoader&, const NavigationLoader&) = default;
};

struct AdMobData {
    std::optional<std::string> regex{};
    std::optional<std::string> adId{};
    std::optional<AdType> adType{};
    std::optional<AdPosition> position{};
    std::optional<std::int64_t> initialShowDelay{};
    friend bool operator==(const AdMobData&, const AdMobData&) = default;
};

struct AdMobAds {
    std::optional<std::vector<AdMobData>> data{};
    friend bool operator==(const AdMobAds&, const AdMobAds&) = default;
};

// ---- Start-up screens ------------------------------------------------------------

struct Element {
    // Not optional, so an element built without a type is text. The type does not enforce the
    // matching content: an image element can have a `value` and no `fileName`, and readers must
    // cope with that.
    ElementType type = ElementType::text;
    std::optional<std::string> value{};
    std::optional<std::string> fileName{};
    std::optional<std::string> textColor{};
    std::optional<std::int64_t> fontSize{};
    std::optional<std::int64_t> fontWeight{};
    friend bool operator==(const Element&, const Element&) = default;
};

struct Page {
    // Page serves both Onboarding and NoInternetData, so a field added here becomes part of both.
    // That is why an offline page can carry `showSkipButton` although NoInternetData has no
    // `skipButton`.
    std::optional<std::vector<Element>> elements{};
    std::optional<std::int64_t> topMarginPercent{};
    std::optional<bool> showSkipButton{};
    friend bool operator==(const Page&, const Page&) = default;
};

struct ButtonData {
    // One button shape for the action buttons of both start-up screens and for the onboarding's
    // skip button; a change here reaches all three uses.
    std::optional<std::string> text{};
    std::optional<std::string> textColor{};
    std::optional<std::string> btnBgColor{};
    std::optional<std::string> borderColor{};
    std::optional<std::string> url{};
    std::optional<std::int64_t> borderWidth{};
    std::optional<std::int64_t> roundedCornerPercent{};
    friend bool operator==(const ButtonData&, const ButtonData&) = default;
};

struct PageIndicator {
    std::optional<std::string> activeColor{};
    std::optional<std::string> inactiveColor{};
    friend bool operator==(const PageIndicator&, const PageIndicator&) = default;
};

struct Onboarding {
    std::optional<std::vector<Page>> pages{};
    std::optional<std::vector<ButtonData>> actionButtons{};
    std::optional<ButtonData> skipButton{};
    std::optional<PageIndicator> pageIndicator{};
    std::optional<std::string> bgColor{};
    // A whole number of the onboarding's own, separate from the text `version` and the number
    // `versionCode` in AppIdentity.
    std::optional<std::int64_t> version{};
    std::optional<std::int64_t> onboardingShowInterval{};
    // `showAlways`, `showOnAppUpdate` and `onboardingShowInterval` can be given together. The
    // record sets no precedence among them, so the order in which the reader tests them decides.
    std::optional<bool> showAlways{};
    std::optional<bool> showOnAppUpdate{};
    friend bool operator==(const Onboarding&, const Onboarding&) = default;
};

struct NoInternetData {
    std::optional<std::vector<Page>> pages{};
    std::optional<std::vector<ButtonData>> actionButtons{};
    std::optional<std::string> bgColor{};
    friend bool operator==(const NoInternetData&, const NoInternetData&) = default;
};

// The downloads-screen settings (not the download service of the app).
struct DownloadFileManager {
    // Optional, unlike the plain `enable` of StickyFooter and BiometricAuth: absent and false stay
    // distinct, and the reader has to choose what absent means.
    std::optional<bool> enable{};
    std::optional<std::string> title{};
    std::optional<std::string> titleBarBgColor{};
    std::optional<std::string> titleBarContentColor{};
    std::optional<std::string> downloadButtonText{};
    std::optional<std::string> textColor{};
    std::optional<std::string> btnBgColor{};
    std::optional<std::string> borderColor{};
    std::optional<std::int64_t> borderWidth{};
    std::optional<std::int64_t> roundedCornerPercent{};
    friend bool operator==(const DownloadFileManager&, const DownloadFileManager&) = default;
};

// ---- App shell -------------------------------------------------------------------

struct AppShortcutData {
    std::optional<std::string> label{};
    std::optional<std::string> url{};
    std::optional<std::string> fileName{};
    friend bool operator==(const AppShortcutData&, const AppShortcutData&) = default;
};

// ---- Add-on features -------------------------------------------------------------

struct BiometricAuth {
    bool enable = false;
    std::optional<bool> showOnLoad{};
    std::optional<bool> enableDomainWhitelisting{};
    // Independent of `enableDomainWhitelisting`: domains may be listed while that switch is false
    // or absent, and the switch may be on with no list at all.
    std::optional<std::vector<std::string>> whiteListDomains{};
    friend bool operator==(const BiometricAuth&, const BiometricAuth&) = default;
};

struct WidgetPageSetting {
    std::optional<std::string> regex{};
    friend bool operator==(const WidgetPageSetting&, const WidgetPageSetting&) = default;
};

struct MurmelWidgetConf {
    std::optional<std::string> widgetId{};
    std::optional<std::string> fileName{};
    std::optional<MurmelWidgetPosition> iconPosition{};
    // The pattern lies four optionals below the root: `murmelData`, `data`, `pageSetting` and
    // `regex`. Each has to be tested before the next is reached.
    std::optional<WidgetPageSetting> pageSetting{};
    friend bool operator==(const MurmelWidgetConf&, const MurmelWidgetConf&) = default;
};

struct MurmelData {
    std::optional<bool> active{};
    std::optional<MurmelWidgetConf> data{};
    // The chat page's address before its query; the chat service's own when absent.
    std::optional<std::string> widgetUrl{};
    friend bool operator==(const MurmelData&, const MurmelData&) = default;
};

// Switches of features that live outside the app; the page can ask whether
// they are on.
struct OfferCard {
    // The key is `enabled` here but `enable` in Appsflyer and SocialLogin, and only this one can
    // be absent. Code that treats the three alike has to allow for both differences.
    std::optional<bool> enabled{};
    friend bool operator==(const OfferCard&, const OfferCard&) = default;
};
struct Appsflyer {
    bool enable = false;
    friend bool operator==(const Appsflyer&, const Appsflyer&) = default;
};
struct SocialLogin {
    bool enable = false;
    friend bool operator==(const SocialLogin&, const SocialLogin&) = default;
};

// ---- The app's identity on the desktop ----------------------------------------
// Which app this configuration makes: its application id, name, version and
// icon, and whether it declares why it asks for tracking consent. Read before
// anything else (core/AppIdentity.h), since the id names the app's folders.

struct AppIdentity {
    std::optional<std::string> appId{};
    std::optional<std::string> name{};
    // Text, so "1.1" and "1.10" remain two versions; as numbers they would be the same.
    std::optional<std::string> version{};
    std::optional<std::int64_t> versionCode{};
    std::optional<std::string> icon{};
    std::optional<std::string> trackingUsageDescription{};
    friend bool operator==(const AppIdentity&, const AppIdentity&) = default;
};

// ---- The record ------------------------------------------------------------------

struct TarnwickConfigData {
    // Site and web view
    std::string launchUrl;
    // From here on every field of the root is optional; `launchUrl` alone must be given. It may
    // still be unusable in a loaded record, since loadAppConfig publishes one whose URL failed its
    // check, so consult `launchProblem` before opening it.
    std::optional<std::string> globalCssString{};
    std::optional<std::string> globalJsString{};
    std::optional<CustomUserAgent> customUserAgent{};
    // Testing an optional switch by itself only asks whether the key was given: with
    // `disableCaching` set to false, `if (config.disableCaching)` is still true. Dereference it or
    // use value_or.
    std::optional<bool> disableCaching{};
    std::optional<bool> enablePullToRefresh{};
    std::optional<bool> disableWebViewOverScrolling{};
    std::optional<std::string> customUrlScheme{};
    std::optional<bool> openLinkInSameWebview{};
    std::optional<RegexInternalExternal> regexInternalExternal{};

    // Layout, bands and orientation
    std::optional<bool> enableFullScreen{};
    std::optional<bool> showTopSafeArea{};
    std::optional<bool> showBottomSafeArea{};
    std::optional<std::string> statusBarColor{};
    std::optional<std::string> safeAreaColor{};
    std::optional<OrientationType> orientationType{};

    // Main screen and page chrome
    std::optional<double> maxProgress{};
    std::optional<bool> pageNavigationLoader{};
    // Separate from the switch `pageNavigationLoader` above: the loader's look may be given while
    // the switch is false or absent, and the reverse.
    std::optional<NavigationLoader> navigationLoader{};
    std::optional<StickyFooter> stickyFooter{};
    std::optional<SecondaryFooter> secondaryFooter{};
    // The list hangs directly on the root with no wrapping record, unlike `stickyFooter` and
    // `admobAds`. Its entries can be empty slots, as in the secondary footer's lists.
    std::optional<std::vector<std::optional<FABDataItem>>> floatingActionButtonData{};
    std::optional<AdMobAds> admobAds{};

    // Splash
    std::optional<bool> showSplashImage{};
    std::optional<bool> splashWithAnimation{};
    std::optional<bool> splashFullScreen{};
    std::optional<std::string> splashBackgroundColor{};
    // Written BGColor here but `animationBgColor` in NavigationLoader. They are two different
    // keys, and each must keep its own capitals.
    std::optional<std::string> animationBGColor{};
    std::optional<std::int64_t> splashIconWidth{};
    std::optional<std::int64_t> splashIconHeight{};
    std::optional<std::int64_t> splashTiming{};

    // Onboarding, offline page, downloads screen
    std::optional<Onboarding> onboarding{};
    std::optional<NoInternetData> noInternetData{};
    std::optional<DownloadFileManager> downloadFileManager{};

    // App shell
    std::optional<bool> keepScreenOn{};
    std::optional<bool> requestTrackingConsentOnLoad{};
    std::optional<bool> enableInAppReview{};
    std::optional<std::string> oneSignalId{};
    // Lower-case s here, capital S in `oneSignalId`: both names are JSON keys as they stand, so
    // aligning them would turn one into an unknown key for existing files.
    std::optional<bool> onesignalNotificationOptInOptOut{};
    // Entries are plain records, so the list has no empty slots to skip, but each field inside an
    // entry can still be absent.
    std::optional<std::vector<AppShortcutData>> appShortcuts{};

    // Add-on features
    std::optional<BiometricAuth> biometricAuth{};
    std::optional<MurmelData> murmelData{};
    std::optional<InterComm> interComm{};
    std::optional<OfferCard> offerCard{};
    std::optional<Appsflyer> appsflyer{};
    std::optional<SocialLogin> socialLogin{};
    // A bare switch is on or off by its own value. The nested add-ons above need two steps:
    // `biometricAuth` must be present and its `enable` must then be true.
    std::optional<bool> enableFirebaseNotification{};
    std::optional<bool> enableFirebaseEvents{};
    std::optional<bool> enableInAppPurchase{};
    std::optional<bool> enableBarcode{};
    std::optional<bool> enableBackgroundLocation{};
    std::optional<bool> enableHapticEffect{};
    std::optional<bool> enableNativeContacts{};
    std::optional<bool> enableFBAppEvents{};

    // The app's identity on the desktop
    std::optional<AppIdentity> appIdentity{};

    // Compares only what was decoded, so files that differ just in layout, key order or ignored
    // unknown keys give equal records.
    friend bool operator==(const TarnwickConfigData&, const TarnwickConfigData&) = default;
};

}  // namespace twk::core
