/*
 * Looks through a decoded configuration for values that have the right type but that their screen
 * cannot use, and describes each in one text. checkConfigValues makes a single Checker and passes
 * it through its own checks, checkPageChrome and checkScreens; each finding is appended to the
 * shared problems list, so the texts come out in the order of the calls and one problem does not
 * stop the rest. Absent values are passed over. checkLaunchUrl stands apart and returns its one
 * problem directly.
 */
#include "core/ConfigChecks.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/ConfigDecoder.h"
#include "platform/ImageResources.h"
#include "platform/MediaPlayer.h"
#include "platform/values/Characters.h"
#include "platform/values/Regex.h"
#include "platform/values/Url.h"

namespace twk::core {

namespace {

// True for an empty text as well, so callers must check the length themselves; isWellFormedColor
// does so after this call, which is how a lone "#" is refused.
bool allHexDigits(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The forms a colour reader takes: six hexadecimal digits with or without
// "#" everywhere; "#" and eight digits where the reader reads an alpha too.
enum class ColorForms { rgb, rgbOrRgba, rgbOrArgb };

// The "#" is removed before counting, but whether it was there still matters: "FF8800" and
// "#FF8800" pass in every form, "#FF8800CC" passes unless the form is rgb, and "FF8800CC" without
// "#" never passes. The short "#F80" has three digits and is refused.
bool isWellFormedColor(std::string_view text, ColorForms forms) {
    text = platform::trimmedWhiteSpace(text);
    if (text.empty()) return true;  // documented: black
    const bool hash = text.front() == '#';
    if (hash) text.remove_prefix(1);
    if (!allHexDigits(text)) return false;
    return text.size() == 6 || (hash && text.size() == 8 && forms != ColorForms::rgb);
}

// The wording has to match what isWellFormedColor accepts for the same form. The default branch
// serves rgb and makes sure that every path returns a text.
const char* expectedColor(ColorForms forms) {
    switch (forms) {
        case ColorForms::rgbOrRgba: return "a colour \"#RRGGBB\" or \"#RRGGBBAA\"";
        case ColorForms::rgbOrArgb: return "a colour \"#RRGGBB\" or \"#AARRGGBB\"";
        default: return "a colour \"#RRGGBB\"";
    }
}

// What the menu sheet looks up: the text after the last "/".
std::string afterLastSlash(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Builds the path of an array element with a zero-based index: "$.stickyFooter.data" and 2 give
// "$.stickyFooter.data[2]".
std::string at(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

// Gathers the problems of one run. Its methods take the JSON path separately from the value, so
// the caller must keep the two in step: a wrong path still compiles and sends the reader to the
// wrong setting.
class Checker {
public:
    Checker(const std::filesystem::path& imageFolder, const IconNameCheck& knowsIcon)
        : imageFolder_(imageFolder), knowsIcon_(knowsIcon) {}

    std::vector<std::string> problems;

    // An absent colour is no problem. The form defaults to the strict rgb, so a caller whose
    // reader takes an alpha must say so, or eight-digit colours are reported.
    void color(const std::string& path, const std::optional<std::string>& value, ColorForms forms = ColorForms::rgb) {
        if (value && !isWellFormedColor(*value, forms)) add(path, expectedColor(forms), *value);
    }

    void pattern(const std::string& path, const std::optional<std::string>& value) {
        if (!value || value->empty()) return;  // an empty pattern is skipped by its readers
        std::string error;
        // A pattern that compiles needs nothing further; otherwise error holds the reason, which
        // is added to the line below.
        if (platform::Regex::compile(*value, &error)) return;
        // The compiler's reason without its quotation of the pattern, which the line shows already.
        if (const auto quoted = error.find(" in pattern \""); quoted != std::string::npos) error.resize(quoted);
        problems.push_back(path + ": expected a regular expression, found " + quotedValue(*value) + " (" + error +
                           "); it never matches");
    }

    // `name` is what the screen looks up for the configured `value`.
    void image(const std::string& path, const std::optional<std::string>& value, const std::string& name) {
        // Three cases pass without a lookup: no folder to look in, no configured value, and a
        // value from which no name is left, such as "icons/" cut after its last slash.
        if (imageFolder_.empty() || !value || name.empty()) return;
        if (platform::findNamedImage(imageFolder_, name)) return;
        // Shows both the configured value and the name looked up, since they can differ:
        // "icons/home" may be searched for as "home".
        problems.push_back(path + ": expected the name of an image in " + imageFolder_.string() + ", found " +
                           quotedValue(*value) + " (no image " +
                           nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                           " there)");
    }

    // An icon-font class text the icon port draws nothing for (an empty one
    // asks for no icon).
    void icon(const std::string& path, const std::string& value) {
        // The callback is tested first because calling an empty std::function throws.
        if (!knowsIcon_ || value.empty()) return;
        // No answer from the callback counts as known, so only a definite false is reported.
        if (knowsIcon_(value).value_or(true)) return;
        problems.push_back(path + ": expected an icon of the free icon set such as \"fas fa-house\", found " +
                           quotedValue(value) + "; no icon is drawn for it");
    }

    void add(const std::string& path, const std::string& what, const std::string& value) {
        problems.push_back(path + ": expected " + what + ", found " + quotedValue(value));
    }

    // Walks pages and their elements with nested indexes, giving paths such as
    // "$.onboarding.pages[0].elements[2].textColor". Pages without elements are skipped but still
    // counted.
    void elements(const std::string& path, const std::optional<std::vector<Page>>& pages) {
        if (!pages) return;
        for (std::size_t p = 0; p < pages->size(); ++p) {
            const auto& elements = (*pages)[p].elements;
            if (!elements) continue;
            for (std::size_t e = 0; e < elements->size(); ++e) {
                const auto& element = (*elements)[e];
                const std::string where = at(at(path, p) + ".elements", e);
                color(where + ".textColor", element.textColor);
                // Only image elements have their file name checked. The whole file name is looked
                // up here, not just its last piece as for menu items.
                if (element.type == ElementType::image)
                    image(where + ".fileName", element.fileName, element.fileName.value_or(""));
            }
        }
    }

    // Checks three colours that sit directly under the path, so it also serves an object that
    // merely has these fields, as checkScreens does for the download screen.
    void buttons(const std::string& path, const ButtonData& button) {
        color(path + ".textColor", button.textColor);
        color(path + ".btnBgColor", button.btnBgColor);
        color(path + ".borderColor", button.borderColor);
    }

    // The list form adds the index to the path and leaves each entry to the overload above.
    void buttons(const std::string& path, const std::optional<std::vector<ButtonData>>& list) {
        if (!list) return;
        for (std::size_t i = 0; i < list->size(); ++i) buttons(at(path, i), (*list)[i]);
    }

private:
    std::filesystem::path imageFolder_;
    // Held by reference, not copied: the callback must outlive the Checker. In checkConfigValues
    // it does, being a parameter of the function whose local the Checker is.
    const IconNameCheck& knowsIcon_;
};

// Goes through the settings for the loader, footers, floating buttons and ads. Each block is
// optional and is tested before it is dereferenced; a new block needs the same guard.
void checkPageChrome(Checker& check, const TarnwickConfigData& config) {
    if (config.navigationLoader) {
        const auto& loader = *config.navigationLoader;
        check.color("$.navigationLoader.bgColor", loader.bgColor);
        check.color("$.navigationLoader.loaderColor", loader.loaderColor);
        check.color("$.navigationLoader.animationBgColor", loader.animationBgColor);
    }
    if (config.stickyFooter && config.stickyFooter->data) {
        const auto& variants = *config.stickyFooter->data;
        for (std::size_t i = 0; i < variants.size(); ++i) {
            const auto& variant = variants[i];
            const std::string path = at("$.stickyFooter.data", i);
            check.pattern(path + ".regEx", variant.regEx);
            // The first entry spells out std::pair so that the brace-only entries after it take
            // its type. Pointers are stored to avoid copying five optional strings for each
            // variant.
            for (const auto& [key, value] : {std::pair{"bgColor", &variant.bgColor},
                                             {"iconColor", &variant.iconColor},
                                             {"activeIconColor", &variant.activeIconColor},
                                             {"textColor", &variant.textColor},
                                             {"activeTextColor", &variant.activeTextColor}})
                check.color(path + "." + key, *value, ColorForms::rgbOrRgba);
            for (std::size_t t = 0; t < variant.tabs.size(); ++t) {
                const auto& icon = variant.tabs[t].icon;
                // Only a text with "/" names an image; anything else is an icon-font class.
                if (icon.find('/') != std::string::npos)
                    check.image(at(path + ".tabs", t) + ".icon", icon, platform::lastNonEmptyPathPiece(icon));
                else check.icon(at(path + ".tabs", t) + ".icon", icon);
            }
        }
    }
    if (config.secondaryFooter && config.secondaryFooter->menus) {
        const auto& menus = *config.secondaryFooter->menus;
        for (std::size_t i = 0; i < menus.size(); ++i) {
            // A null entry is skipped while the index moves on, so the paths of later entries
            // still give their position in the list.
            if (!menus[i]) continue;
            const auto& menu = *menus[i];
            const std::string path = at("$.secondaryFooter.menus", i);
            check.pattern(path + ".regex", menu.regex);
            check.color(path + ".bgColor", menu.bgColor);
            check.color(path + ".textColor", menu.textColor);
            if (!menu.items) continue;
            for (std::size_t m = 0; m < menu.items->size(); ++m) {
                // An item can be null or have no file name, and both are passed over. The name is
                // what follows the last slash, so "icons/home" is looked up as "home".
                const auto& item = (*menu.items)[m];
                if (item && item->fileName)
                    check.image(at(path + ".items", m) + ".fileName", item->fileName, afterLastSlash(*item->fileName));
            }
        }
    }
    if (config.floatingActionButtonData) {
        const auto& buttons = *config.floatingActionButtonData;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (!buttons[i]) continue;
            const auto& button = *buttons[i];
            const std::string path = at("$.floatingActionButtonData", i);
            check.pattern(path + ".regex", button.regex);
            check.image(path + ".fileName", button.fileName,
                        platform::lastNonEmptyPathPiece(button.fileName.value_or("")));
            // Eight digits pass here just as for the sticky footer's colours. The form differs
            // because the alpha comes first, which changes only the wording of the problem.
            check.color(path + ".bgColor", button.bgColor, ColorForms::rgbOrArgb);
        }
    }
    if (config.admobAds && config.admobAds->data) {
        const auto& rules = *config.admobAds->data;
        for (std::size_t i = 0; i < rules.size(); ++i)
            check.pattern(at("$.admobAds.data", i) + ".regex", rules[i].regex);
    }
}

// Goes through the settings of whole screens: splash, onboarding, no-internet, downloads and the
// widget. Pages and buttons have the same shape on several of them, so those parts go through the
// shared elements and buttons methods.
void checkScreens(Checker& check, const TarnwickConfigData& config) {
    check.color("$.splashBackgroundColor", config.splashBackgroundColor);
    check.color("$.animationBGColor", config.animationBGColor);
    if (config.onboarding) {
        const auto& onboarding = *config.onboarding;
        check.elements("$.onboarding.pages", onboarding.pages);
        check.buttons("$.onboarding.actionButtons", onboarding.actionButtons);
        if (onboarding.skipButton) check.buttons("$.onboarding.skipButton", *onboarding.skipButton);
        if (onboarding.pageIndicator) {
            check.color("$.onboarding.pageIndicator.activeColor", onboarding.pageIndicator->activeColor);
            check.color("$.onboarding.pageIndicator.inactiveColor", onboarding.pageIndicator->inactiveColor);
        }
        check.color("$.onboarding.bgColor", onboarding.bgColor);
    }
    if (config.noInternetData) {
        check.elements("$.noInternetData.pages", config.noInternetData->pages);
        check.buttons("$.noInternetData.actionButtons", config.noInternetData->actionButtons);
        check.color("$.noInternetData.bgColor", config.noInternetData->bgColor);
    }
    if (config.downloadFileManager) {
        const auto& downloads = *config.downloadFileManager;
        check.color("$.downloadFileManager.titleBarBgColor", downloads.titleBarBgColor);
        check.color("$.downloadFileManager.titleBarContentColor", downloads.titleBarContentColor);
        // The three colours lie directly in the downloads block, so they are put into a temporary
        // ButtonData to reuse the button check. The path stays that of the block and gives
        // "$.downloadFileManager.textColor", with no button level in between.
        check.buttons("$.downloadFileManager", ButtonData{.textColor = downloads.textColor,
                                                          .btnBgColor = downloads.btnBgColor,
                                                          .borderColor = downloads.borderColor});
    }
    if (config.murmelData && config.murmelData->data) {
        const auto& widget = *config.murmelData->data;
        check.image("$.murmelData.data.fileName", widget.fileName,
                    platform::lastNonEmptyPathPiece(widget.fileName.value_or("")));
        if (widget.pageSetting) check.pattern("$.murmelData.data.pageSetting.regex", widget.pageSetting->regex);
    }
}

}  // namespace

std::optional<std::string> checkLaunchUrl(const std::string& launchUrl) {
    if (platform::isHttpUrl(platform::trimmedWhiteSpace(launchUrl))) return std::nullopt;
    return "$.launchUrl: expected an absolute http or https URL, found " + quotedValue(launchUrl);
}

// Runs every check and returns all the problems found; an empty list means there were none. The
// configuration is only read, so reporting a value does not change or remove it.
std::vector<std::string> checkConfigValues(const TarnwickConfigData& config, const std::filesystem::path& imageFolder,
                                           const IconNameCheck& knowsIcon) {
    Checker check(imageFolder, knowsIcon);
    // Claimed by the desktop entry, a scheme of everyone's (https, mailto...)
    // would make the app the system's handler of every such link: the entry
    // leaves it out.
    if (config.customUrlScheme && platform::isStandardUrlScheme(*config.customUrlScheme))
        check.problems.push_back("$.customUrlScheme: expected a URL scheme of the app's own, found " +
                                 quotedValue(*config.customUrlScheme) +
                                 " (a standard scheme; the app is not registered for it)");
    // The rules' patterns are compiled one by one, and the index in the path tells which rule will
    // never match.
    if (config.regexInternalExternal && config.regexInternalExternal->rules) {
        const auto& rules = *config.regexInternalExternal->rules;
        for (std::size_t i = 0; i < rules.size(); ++i)
            check.pattern(at("$.regexInternalExternal.rules", i) + ".regex", rules[i].regex);
    }
    check.color("$.statusBarColor", config.statusBarColor);
    check.color("$.safeAreaColor", config.safeAreaColor);
    checkPageChrome(check, config);
    checkScreens(check, config);
    // The move is written out because problems is a member of a local, not a local itself, and
    // would otherwise be copied. The Checker is not used after this.
    return std::move(check.problems);
}

}  // namespace twk::core
