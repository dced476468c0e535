/*
 * Picks the floating button configured for a page, draws it and gives it a name for screen
 * readers. getFABDataItem selects the configuration entry by URL pattern, and body turns an entry
 * into an image button at the bottom of the screen that passes its URL to onClick. The spoken name
 * comes from a chain of fallbacks, from a known title through footer captions to words built from
 * the URL itself. The text helpers work on untrusted lengths and encodings, so they cap their
 * input and output and fall back to the raw text when decoding fails.
 */
#include "TarnwickScreens/Components/FloatingActionButton.h"

#include <utility>
#include <vector>

#include "AppServices.h"
#include "TwkSchemeHandler.h"
#include "Utils/Colors.h"
#include "Utils/PageChromeHelpers.h"
#include "Utils/PageRules.h"
#include "Utils/UrlComparison.h"
#include "platform/ImageResources.h"
#include "platform/values/Characters.h"
#include "platform/values/Url.h"

namespace twk::app {

namespace {

// Takes one character as a string piece; a character of several bytes, like any non-hex one, gives
// -1, which callers must test before doing arithmetic.
int hexDigit(std::string_view c) {
    if (c.size() != 1) return -1;
    const char d = c.front();
    if (d >= '0' && d <= '9') return d - '0';
    if (d >= 'a' && d <= 'f') return d - 'a' + 10;
    if (d >= 'A' && d <= 'F') return d - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<core::FABDataItem> FloatingActionButton::getFABDataItem(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    const auto& config = core::TarnwickConfig::sharedConfig;
    if (!config || !config->floatingActionButtonData || config->floatingActionButtonData->empty()) return std::nullopt;
    const auto& entries = *config->floatingActionButtonData;
    auto& patterns = appServices().pageChromePatterns->floatingActionButton;
    // The search works on indexes into the configured list. Null entries and entries without a
    // regex stay in the count but offer no pattern, so the index found still fits the list.
    const auto found = patterns.find(
        entries.size(),
        [&](std::size_t i) -> const std::string* {
            return entries[i] && entries[i]->regex ? &*entries[i]->regex : nullptr;
        },
        *url, PagePatterns::Winner::first);
    if (!found) return std::nullopt;
    // Returns a copy, so the result stays valid when the configuration is replaced.
    return *entries[*found];
}

// Reads the opacity from the two hex digits after the first character of a nine-character colour:
// "#80FF0000" gives (8 * 16 + 0) / 255, about 0.5. Another length, or a non-hex digit in those two
// places, means fully opaque.
double fabOpacity(const std::optional<std::string>& bgColor) {
    if (!bgColor) return 1;
    const auto characters = platform::characters(*bgColor);
    if (characters.size() != 9) return 1;
    const int high = hexDigit(characters[1]);
    const int low = hexDigit(characters[2]);
    if (high < 0 || low < 0) return 1;
    return (high * 16 + low) / 255.0;
}

namespace {

// The caption of a tab or a menu item of the configuration that opens `url`.
std::optional<std::string> chromeCaptionFor(const std::string& url) {
    const auto& config = core::TarnwickConfig::sharedConfig;
    if (!config) return std::nullopt;
    // A blank label would leave the button without a spoken name, so such an entry is passed over
    // and the search goes on.
    const auto named = [](const std::optional<std::string>& label) {
        return label && !platform::trimmedWhiteSpace(*label).empty();
    };
    // The sticky footer is searched before the secondary one, and the first entry that opens the
    // URL wins.
    if (config->stickyFooter && config->stickyFooter->data)
        for (const auto& variant : *config->stickyFooter->data)
            for (const auto& tab : variant.tabs)
                if (named(tab.label) && areUrlsEqual(tab.link, url)) return *tab.label;
    if (config->secondaryFooter && config->secondaryFooter->menus)
        for (const auto& menu : *config->secondaryFooter->menus)
            if (menu && menu->items)
                for (const auto& item : *menu->items)
                    if (item && named(item->label) && areUrlsEqual(item->url, url)) return *item->label;
    return std::nullopt;
}

std::string withoutWww(std::string host) {
    if (host.size() > 4 && (host.starts_with("www.") || host.starts_with("WWW."))) host.erase(0, 4);
    return host;
}

// A path piece as words: percent-decoded, without a file extension, its
// dashes, underscores and pluses as blanks.
std::string pieceAsWords(const std::string& piece) {
    // Decoding comes first, so that encoded blanks and dots take part in the steps below; a piece
    // that cannot be decoded is used as it stands.
    std::string text = platform::percentDecode(piece).value_or(piece);
    // An extension is a dot plus at most five letters: "hours.html" loses ".html", while "v1.2"
    // keeps its digit. A dot at the start does not count, so ".name" is not emptied.
    if (const auto dot = text.rfind('.'); dot != std::string::npos && dot > 0 && text.size() - dot <= 6) {
        bool letters = true;
        for (std::size_t i = dot + 1; i < text.size(); ++i)
            letters = letters && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'));
        if (letters) text.resize(dot);
    }
    std::string words;
    for (char c : text) {
        const bool blank = c == '-' || c == '_' || c == '+' || c == ' ';
        // Skips leading blanks and runs of them, so "open--hours" becomes "open hours".
        if (blank && (words.empty() || words.back() == ' ')) continue;
        words += blank ? ' ' : c;
    }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return platform::blankedLineBreaks(words);
}

// A web page's address in words: "Open hours" for ".../hours.html" on the
// site's own host, "Open shop on example.com" elsewhere, "Open example.com"
// for a host's first page. None for a text that is not an http or https URL.
std::optional<std::string> spokenPageName(const std::string& text) {
    if (text.size() > 4096) return std::nullopt;
    const auto url = platform::Url::parse(platform::trimmedWhiteSpace(text));
    if (!url || !url->scheme() || !url->host() || url->host()->empty()) return std::nullopt;
    if (*url->scheme() != "http" && *url->scheme() != "https") return std::nullopt;
    std::vector<std::string> pieces;
    std::string piece;
    // The added slash flushes the last piece. Empty pieces are dropped, so "/a//b" gives "a" and
    // "b".
    for (char c : url->path() + "/") {
        if (c != '/') {
            piece += c;
            continue;
        }
        if (!piece.empty()) pieces.push_back(std::exchange(piece, ""));
    }
    // The last piece that says something: an index page is named by its folder.
    std::string words;
    // Walks back from the end until a piece yields words: "/shop/index.html" gives "index", which
    // is cleared, and then "shop".
    while (!pieces.empty() && words.empty()) {
        words = pieceAsWords(pieces.back());
        pieces.pop_back();
        std::string lower;
        for (char c : words) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == "index" || lower == "default") words.clear();
    }
    const std::string host = withoutWww(*url->host());
    const auto& config = core::TarnwickConfig::sharedConfig;
    const auto site = config ? platform::Url::parse(platform::trimmedWhiteSpace(config->launchUrl)) : std::nullopt;
    const bool ownSite = site && site->host() && withoutWww(*site->host()) == host;
    // Bounded: a name is a few words, not a paragraph.
    if (words.size() > 120) words = std::string(platform::utf8Prefix(words, 120));
    // Also covers a path made only of index pages or separators, where no piece gave any words.
    if (words.empty()) return "Open " + host;
    return ownSite ? "Open " + words : "Open " + words + " on " + host;
}

// A mail or phone link in words: "Write to ann@example.com" for its
// addresses (without the subject or body that may follow), "Call +1 555 0100"
// for its number (without its parameters). None for another link.
std::optional<std::string> spokenContactLink(std::string_view text) {
    text = platform::trimmedWhiteSpace(text);
    if (text.size() > 4096) return std::nullopt;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string scheme;
    // The scheme is lowered by hand for ASCII only, so "MAILTO:" is recognised whatever the
    // locale.
    for (char c : text.substr(0, colon)) scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const bool mail = scheme == "mailto";
    if (!mail && scheme != "tel") return std::nullopt;
    std::string_view target = text.substr(colon + 1);
    if (target.starts_with("//")) target.remove_prefix(2);
    // Cut before decoding, so that an encoded "%3F" stays part of the address and does not end it.
    // When no delimiter is found, the npos length keeps the whole text.
    target = target.substr(0, target.find_first_of(mail ? "?#" : ";?#"));
    const std::string decoded =
        platform::blankedLineBreaks(platform::percentDecode(target).value_or(std::string(target)));
    // Several addresses are read as a list.
    std::string words;
    for (char c : platform::trimmedWhiteSpace(decoded)) {
        if (mail && !words.empty() && words.back() == ',' && c != ' ') words += ' ';
        words += c;
    }
    // Bounded: a name is a few words, not a paragraph.
    if (words.size() > 120) words = std::string(platform::utf8Prefix(words, 120));
    if (mail) return words.empty() ? "Write an email" : "Write to " + words;
    return words.empty() ? "Make a phone call" : "Call " + words;
}

}  // namespace

// Goes from the most specific name to the least: a title, the caption the user sees in a footer, a
// contact phrase, a page phrase, and last the URL as it is. Without a URL the label is empty.
std::string fabAccessibilityLabel(const std::optional<std::string>& url) {
    if (!url) return "";
    if (auto title = twkLinkTitle(*url)) return *title;
    if (auto caption = chromeCaptionFor(*url)) return *caption;
    if (auto contact = spokenContactLink(*url)) return *contact;
    if (auto spoken = spokenPageName(*url)) return *spoken;
    return *url;
}

ui::Node FloatingActionButton::body(ui::Context&) const {
    const std::string name = platform::lastNonEmptyPathPiece(fabData.fileName.value_or(""));
    // Without a file name there is nothing to draw, not even the spacers.
    if (name.empty()) return ui::Empty();
    const bool found = hasImageResource(name);
    const auto position = fabData.position;
    // The spacers fill the sides the button should keep away from: center gets both, right only
    // the leading one, left only the trailing one.
    const bool leadingSpacer = position == core::FABPosition::center || position == core::FABPosition::right;
    const bool trailingSpacer = position == core::FABPosition::center || position == core::FABPosition::left;
    // Half the side length rounds the square into a circle, for example 30 for a side of 60.
    const double radius = fabData.shape == core::FABShape::circular ? fabSize / 2 : kFabSquareCornerRadius;

    auto image = ui::NamedImage(name).resizable().aspectRatio(ui::ContentMode::fit);
    // The colour is parsed with full opacity and gets its own from fabOpacity; without a
    // configured colour the image has no background.
    if (fabData.bgColor)
        image = std::move(image).background(
            ui::withOpacity(colorFromHexString(*fabData.bgColor, 1.0), fabOpacity(fabData.bgColor)));
    // The order counts: the clip shape applies to the sized square, and the margins come after it,
    // so they stay outside the rounded corners.
    auto button = std::move(image)
                      .frame({.width = fabSize, .height = fabSize})
                      .clipShape({ui::ShapeKind::roundedRectangle, radius, ui::CornerStyle::continuous})
                      .padding(ui::horizontalEdges, kFabMargin)
                      .padding(ui::Edge::bottom, kFabMargin)
                      .accessibility({.label = fabAccessibilityLabel(fabData.url)})
                      .accessibilityId(kFabId)
                      .onTap([onClick = onClick, url = fabData.url] {
                          // The handler holds its own copies of the callback and the URL, and an
                          // unset callback makes the tap do nothing.
                          if (onClick) onClick(url);
                      });
    // The first spacer pushes the row to the bottom. When the image resource does not exist, the
    // row stays but holds no button.
    return ui::VStack(ui::Spacer(),
                      ui::HStack(leadingSpacer ? ui::Spacer() : ui::Empty(), found ? std::move(button) : ui::Empty(),
                                 trailingSpacer ? ui::Spacer() : ui::Empty()));
}

}  // namespace twk::app
