// Small text helpers shared by every layer. Texts are UTF-8; case changes handle non-ASCII letters.
#pragma once
#include <string>
#include <string_view>

namespace plym {

// White space (blank, tab, CR, LF, VT, FF) removed at both ends.
std::string Trim(std::string_view text);

// Case mapping of every letter, non-ASCII ones included. Bytes that are not valid UTF-8 are kept.
std::string ToLowerText(std::string_view text);
std::string ToUpperText(std::string_view text);

// True when the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// ISO-8859-1 bytes (CD-Text, CDDB replies below protocol level 6) as UTF-8.
std::string Latin1ToUtf8(std::string_view text);

// Decodes the UTF-8 sequence at text[i] into `cp`; returns its length, or 0 when it is not a valid
// (shortest-form, non-surrogate) sequence.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& cp);
// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t cp, std::string& out);

// Equality without regard to case (full UTF-8 case mapping).
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace plym
