// Output file naming: the format-string expander, the illegal-character substitution, case modes,
// the directory clean-up and the output path of a track.
//
// In format strings both '\' and '/' separate directories; in field values both are illegal
// characters and get replaced, so metadata never escapes its place in a path.
#pragma once
#include <array>
#include <string>

#include "pipeline/TrackTask.h"

// The eleven name fields, in identifier order: %1 %2 %3 %4 %5 %6 %7 %8 %Y %G %A.
constexpr int kNameFieldCount = 11;
using NameFields = std::array<std::string, kNameFieldCount>;

enum CaseMode { kCaseNone = 0, kCaseLower = 1, kCaseUpper = 2, kCaseFirst = 3, kCaseWords = 4, kCaseSwap = 5 };

struct ExpandedName {
  std::string dir;   // directory part, ends with '/' when not empty
  std::string name;  // file name part
  bool absolute = false;  // the format itself starts with a separator
};

// The illegal characters, in the order of the "RILC" table.
extern const char kIllegalChars[10];

// Trims, substitutes the illegal characters by the "RILC" table (code 00 removes) and drops
// trailing dots. The one-argument form uses the configured table.
std::string ReplaceIllegalChars(const std::string& value, const std::string& rilc);
std::string ReplaceIllegalChars(const std::string& value);

// Case conversion of UTF-8 text (non-ASCII letters included); mode 5 swaps "A / B" to "B / A".
std::string ApplyCaseMode(const std::string& value, int mode);

// Expands a format with the fields (each passed through ReplaceIllegalChars first) and splits the
// result into a cleaned directory part and a name part.
ExpandedName ExpandFileNameFormat(const std::string& format, const NameFields& fields, const std::string& rilc);
ExpandedName ExpandFileNameFormat(const std::string& format, const NameFields& fields);

// Splits "artist<ch>title" when the split character occurs past the first position.
struct SplitTitle {
  std::string artist;
  std::string title;
};
SplitTitle SplitTrackTitle(const std::string& title, const std::string& albumArtist, bool split, char splitChar);

// The fields of a track task, numbers with the task's track offset.
NameFields TrackNameFields(const CTrackTask& task);

// Expands "FileFormatString" for the task.
ExpandedName BuildTrackFileName(const CTrackTask& task);

// "MP3OutputDir" + directory part, and that + name part + "." + extension. Sets the task's
// m_strFile and m_strOutputDir. False (nothing set) when the result would not be a plain path
// below the folder (which the expander is built never to produce).
bool SetTrackOutputPath(CTrackTask& task, const std::string& extension);

// Replaces everything from the last '.' of the file name (if any) with "." + extension; the new
// name is cut to kMaxNameBytes (its extension kept).
std::string ReplaceExtension(const std::string& path, const std::string& extension);
// The file name without directory; the name without its extension; the directory with '/'.
std::string FileNameOf(const std::string& path);
std::string StripExtension(const std::string& path);
std::string DirectoryOf(const std::string& path);

// One folder or file name made safe: control characters and '/' replaced by '_', cut to
// kMaxNameBytes on a character boundary (extension kept), blanks at both ends and dots at the end
// removed until none is left. Empty when nothing remains.
std::string SafePathComponent(const std::string& text);
// True for a relative path whose every level is a non-empty name of at most kMaxNameBytes bytes,
// neither "." nor ".." nor dots only, without control characters (a trailing '/' is allowed).
bool IsSafeRelativePath(const std::string& path);

// The longest file or folder name the file systems take, in bytes.
inline constexpr size_t kMaxNameBytes = 255;
// A name cut to `limit` bytes on a UTF-8 character boundary, its extension kept (when the
// extension itself is short): long classical titles still give valid names.
std::string FitFileName(const std::string& name, size_t limit = kMaxNameBytes);

// Creates every missing level of the directory; false for an empty path or when it cannot be made.
bool CreateOutputDirectory(const std::string& dir);
