// Pieces shared by the readers of cue sheets and toc files: the sheet's text encoding, lines,
// words, times, and messages that name the sheet and the line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drelo {

// A sheet that starts with a UTF-16 byte-order mark (some Windows programs write them so) as UTF-8;
// any other text as it is.
std::string FromUtf16(std::string_view raw);

// The sheet without a leading UTF-8 byte-order mark.
std::string_view WithoutByteOrderMark(std::string_view raw);

// A text taken from a sheet into the layout, through the program's one rule for outside text
// (UTF-8, or Windows-1252 / ISO-8859-1 when it is not; no control characters), blanks trimmed.
std::string CleanSheetText(std::string_view text);

// "MM:SS:FF" (minutes may exceed 99; seconds < 60, frames < 75) as sectors; false when malformed.
bool ParseMsf(std::string_view text, int64_t& sectors);

// A decimal number without sign; false when it is not one or exceeds `max`.
bool ParseCount(std::string_view text, int64_t max, int64_t& value);

// "PATH:LINE: message", or "PATH: message" for line 0.
std::string AtLine(const std::string& sheet, int line, const std::string& message);

// Words of one cue-sheet line: blanks separate them, double quotes group (quotes removed).
std::vector<std::string> SplitCueWords(std::string_view line);

bool EqualsAscii(std::string_view a, std::string_view b);  // ASCII case-insensitive
std::string UpperAscii(std::string_view text);

}  // namespace drelo
