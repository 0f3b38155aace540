// The one rule for text that comes from outside the program (servers, disc CD-Text, files other
// programs wrote, the user's edits) and for every value written into a line of a file or sent in a
// line of a protocol. Call it where the text enters; never write a cleaner of your own.
#pragma once
#include <string>
#include <string_view>

namespace plym {

// A single-line value made safe: valid UTF-8 (a text that is not valid UTF-8 is read as
// Windows-1252, the superset of Latin-1 that older entries and CD-Text use), with every control
// character removed except tab: C0 (line breaks, escape, NUL, ...), DEL, C1 and the Unicode line and
// paragraph separators. The result can never end a line, start an escape sequence or cut a string.
std::string CleanText(std::string_view text);

// A name (of a track, an album, a file) as the text files we write show it: CleanText, and a tab
// replaced by "_" as in file names, so a name reads the same in a log as in the file's own name
// and never splits a column.
std::string CleanName(std::string_view text);

// A multi-line text (an xmcd entry, a reply body) cleaned line by line: split at LF, each line
// decoded on its own (its own Latin-1 fallback) and cleaned as CleanText does, joined again with LF.
// CR is dropped, so CR LF input gives LF output.
std::string CleanTextLines(std::string_view text);

// Text for a terminal: CleanTextLines (line feeds and tabs stay), and the bidirectional embedding,
// override and isolate marks removed, so nothing printed can move the cursor, recolour the screen or
// reorder what the user reads.
std::string TerminalText(std::string_view text);

// True when CleanText(text) == text.
bool IsCleanText(std::string_view text);

// The longest prefix of at most `maxBytes` that does not end inside a UTF-8 character: a cleaned
// value cut to a length limit stays clean.
std::string_view Utf8Prefix(std::string_view text, size_t maxBytes);

}  // namespace plym
