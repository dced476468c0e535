/*
 * Splits UTF-8 text into user-perceived characters with ICU, and trims, cuts, breaks up and cleans
 * text for display. Splitting and counting share one break iterator per thread, and the breaking
 * of long words builds on that split; the trimming and cleaning functions decode one code point at
 * a time instead. Functions returning string views give slices of the caller's bytes, so the
 * caller must keep those bytes alive; the ones returning strings own their result.
 */
#include "platform/values/Characters.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace twk::platform {

namespace {

// ASCII text without a carriage return has one character per byte.
bool simpleAscii(std::string_view s) {
    // The cast matters where char is signed, since bytes from 0x80 up would compare as negative. A
    // carriage return rules the text out because "\r\n" is one character of two bytes.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
    return true;
}

// The iterator holds the text it is working on, so each thread gets its own. The initialiser runs
// once per thread: if ICU cannot create the iterator, that thread keeps getting null and its
// callers must handle it.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    return breaks.get();
}

}  // namespace

std::vector<std::string_view> characters(std::string_view utf8) {
    std::vector<std::string_view> out;
    if (simpleAscii(utf8)) {
        out.reserve(utf8.size());
        for (std::size_t i = 0; i < utf8.size(); ++i) out.push_back(utf8.substr(i, 1));
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    // Opened as UTF-8, the text reports boundaries as byte offsets, which can slice the input
    // directly without a UTF-16 copy.
    utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    icu::BreakIterator* breaks = characterBreaks();
    if (breaks && U_SUCCESS(status)) breaks->setText(&text, status);
    if (!breaks || U_FAILURE(status)) {
        // Without break rules, fall back to one character per byte.
        utext_close(&text);
        for (std::size_t i = 0; i < utf8.size(); ++i) out.push_back(utf8.substr(i, 1));
        return out;
    }
    // Each pair of neighbouring boundaries is one character: "e", U+0301 and "x" take 1, 2 and 1
    // bytes, the boundaries are 0, 3 and 4, and the slices are 3 bytes and 1 byte long.
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next())
        out.push_back(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    // Leave the iterator without a reference to this call's text.
    breaks->setText(icu::UnicodeString());
    utext_close(&text);
    return out;
}

std::size_t characterCount(std::string_view utf8) { return characters(utf8).size(); }

std::string_view trimmedWhiteSpace(std::string_view utf8) {
    const auto n = static_cast<int32_t>(utf8.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(utf8.data(), next, n, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    int32_t end = n;
    // Walking back stops at begin, so text of nothing but white space, already consumed by the
    // first loop, gives an empty view.
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(utf8.data(), begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string_view utf8Prefix(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end);
}

// The dots come on top of the limit, so a shortened result can be maxBytes + 3 bytes long.
std::string shortenedText(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) return std::string(utf8);
    return std::string(utf8Prefix(utf8, maxBytes)) + "...";
}

std::string withBreaksInLongWords(std::string_view utf8, std::size_t maxRun) {
    if (maxRun == 0 || utf8.size() <= maxRun) return std::string(utf8);
    std::string out;
    // A break takes 3 bytes in UTF-8, and there is at most one for every maxRun characters, each
    // of at least one byte.
    out.reserve(utf8.size() + utf8.size() / maxRun * 3);
    std::size_t run = 0;
    for (const std::string_view character : characters(utf8)) {
        // A character holding white space a line may break at (or a break
        // opportunity already) ends the run; a no-break space joins its words.
        bool ends = false;
        const auto length = static_cast<int32_t>(character.size());
        for (int32_t i = 0; i < length && !ends;) {
            UChar32 c = 0;
            U8_NEXT(character.data(), i, length, c);
            ends = c >= 0 &&
                   ((u_isUWhiteSpace(c) && u_getIntPropertyValue(c, UCHAR_LINE_BREAK) != U_LB_GLUE) || c == 0x200B);
        }
        // The break goes in only when a further character follows a full run: with maxRun 2,
        // "abcde" becomes ab, cd and e with a break between them, and "ab cd" stays unchanged.
        if (ends) run = 0;
        else if (run == maxRun) {
            out += "\u200B";
            run = 1;
        } else {
            ++run;
        }
        out.append(character);
    }
    return out;
}

// The property test is needed beside the categories: variation selectors are classed as marks and
// Hangul fillers as letters, so the category tests alone would miss them.
bool hidesOrSteersText(char32_t c) {
    const auto code = static_cast<UChar32>(c);
    const auto type = u_charType(code);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR ||
           type == U_PARAGRAPH_SEPARATOR || u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::string blankedLineBreaks(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(utf8.data(), i, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes; calling them unassigned sends them
        // to the branch that copies them unchanged.
        const int type = c < 0 ? static_cast<int>(U_UNASSIGNED) : u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR) out += ' ';
        else out.append(utf8.substr(start, i - start));
    }
    return out;
}

// Unwanted code points are dropped with nothing in their place, so "a\nb" becomes "ab", where
// blankedLineBreaks would give "a b".
std::string plainName(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(utf8.data(), i, length, c);
        if (c < 0) continue;
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR) continue;
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) continue;
        if (u_hasBinaryProperty(c, UCHAR_NONCHARACTER_CODE_POINT)) continue;
        out.append(utf8.substr(start, i - start));
    }
    return out;
}

std::string isolatedForDisplay(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 6);
    bool rightToLeft = false;
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(utf8.data(), i, length, c);
        if (c < 0) {
            out.append(utf8.substr(start, i - start));
            continue;
        }
        // Taking these out first also means that no U+2069 within the text can close the isolate
        // added at the end too early.
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) continue;
        const auto direction = u_charDirection(c);
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC || direction == U_ARABIC_NUMBER)
            rightToLeft = true;
        out.append(utf8.substr(start, i - start));
    }
    // The marks are 3 bytes each, the 6 bytes reserved above. One right-to-left character or
    // Arabic digit anywhere is enough to wrap the whole text.
    if (rightToLeft) out = "\u2068" + out + "\u2069";
    return out;
}

}  // namespace twk::platform
