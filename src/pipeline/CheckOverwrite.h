// The overwrite question asked before a job writes over an existing file.
#pragma once
#include <string>

// 0 when the file may be written, 1 when it must be skipped. Asks through the user interface
// (Yes, Yes to All, No, No to All) unless "OverwriteExisting", `overwriteAll` or `skipAll` decide.
int CheckOverwrite(const std::string& fileName, bool interactive, bool& overwriteAll, bool& skipAll);

// Long texts shown in one line: the text up to two characters past its first ':' (or its first
// two characters), " ... ", then its last `tail` characters; unchanged up to `limit` characters.
std::string ShortenForDisplay(const std::string& text, size_t limit, size_t tail);
