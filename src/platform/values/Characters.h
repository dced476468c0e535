#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace twk::platform {

// The characters of UTF-8 text as the platform's text type counts them:
// extended grapheme clusters, so "\r\n", "e" with a combining accent and an
// emoji with modifiers are one character each. Rules that speak of "the first
// character" or "exactly nine characters" use these.
std::vector<std::string_view> characters(std::string_view utf8);
std::size_t characterCount(std::string_view utf8);

// The longest start of `utf8` no longer than `maxBytes` that does not end
// inside a multi-byte sequence: how long texts are cut for console lines.
std::string_view utf8Prefix(std::string_view utf8, std::size_t maxBytes);

// `utf8` as it is when it has at most `maxBytes` bytes; else its start cut
// as utf8Prefix does, followed by "...": how a long text from outside is
// shown or logged.
std::string shortenedText(std::string_view utf8, std::size_t maxBytes);

// `utf8` without the white space and line breaks (Unicode's White_Space) at
// either end. Bytes that are no UTF-8 end the trimming where they stand.
std::string_view trimmedWhiteSpace(std::string_view utf8);

// `utf8` with a break opportunity (U+200B ZERO WIDTH SPACE) after each
// `maxRun` characters of a run without white space that a line may break at
// (no-break spaces join a run, as they join its words on a line): a label lays out one
// word in time that grows with the square of its length (a word of 4 KB holds
// the interface for a second), and a run of at most `maxRun` characters costs
// little. Text with words of ordinary length is left as it is.
std::string withBreaksInLongWords(std::string_view utf8, std::size_t maxRun);

// Whether `c` hides or steers the text around it when shown: a control (C0,
// DEL, C1), a format character (the soft hyphen, zero-width spaces and
// joiners, the byte order mark, the bidirectional marks, embeddings, overrides
// and isolates...), a line or paragraph separator, or any other code point
// that Unicode has text shown without (Default_Ignorable_Code_Point: the
// variation selectors, the Hangul fillers, the combining grapheme joiner, and
// the code points kept for more of them, unassigned ones included).
bool hidesOrSteersText(char32_t c);

// `utf8` with each control character (C0, DEL, C1: tabs and line breaks
// among them) and each line or paragraph separator (U+2028, U+2029) made one
// blank: text from outside shown within the app's own words cannot add lines
// of its own. Bytes that are no UTF-8 are kept as they are.
std::string blankedLineBreaks(std::string_view utf8);

// `utf8` as a name written for other programs to show (a desktop entry, the
// app's metadata): without control characters (C0, DEL, C1), line and
// paragraph separators, the bidirectional embeddings, overrides and isolates
// (U+202A-U+202E, U+2066-U+2069), non-characters (U+FFFE, U+FFFF, U+FDD0...,
// which XML cannot hold) and bytes that are no UTF-8.
std::string plainName(std::string_view utf8);

// Text from outside (a page, a server, a file name) made ready for a label
// beside other text: the explicit bidirectional embeddings, overrides and
// isolates (U+202A-U+202E, U+2066-U+2069) are taken out, so the text cannot
// show its characters in another order than they are stored (a name ending
// "\u202Efdp.exe" would read as "exe.pdf"); and text holding right-to-left
// characters goes between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE,
// so it keeps its own direction without reordering the label's other text.
// Text without right-to-left characters needs no isolate and gets none.
// Bytes that are no UTF-8 are kept as they are.
std::string isolatedForDisplay(std::string_view utf8);

}  // namespace twk::platform
