#include "pipeline/CueSheet.h"

#include <cstdarg>
#include <cstdio>

#include "core/AtomicFile.h"

namespace {

void Add(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Add(std::string& out, const char* fmt, ...) {
  // Sized to the line: a long title must not lose its closing quote and line end.
  va_list ap, again;
  va_start(ap, fmt);
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n > 0) {
    size_t at = out.size();
    out.resize(at + size_t(n) + 1);
    vsnprintf(out.data() + at, size_t(n) + 1, fmt, again);
    out.resize(at + size_t(n));
  }
  va_end(again);
}

// A value for a sheet line. The format has no escapes: a double quote inside a quoted value would
// end it, so it becomes a single quote; a control character would end the line, so it becomes a
// blank.
std::string Value(const std::string& text) {
  std::string v = text;
  for (char& c : v) {
    if (c == '"') c = '\'';
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return v;
}

}  // namespace

std::string CueSheetText(const CueSheetInput& in) {
  std::string out;
  if (!in.genre.empty()) Add(out, "REM GENRE \"%s\"\n", Value(in.genre).c_str());
  if (!in.year.empty()) Add(out, "REM DATE %s\n", Value(in.year).c_str());
  Add(out, "REM DISCID %08lx\n", (unsigned long)in.discId);
  Add(out, "REM VOLID %lX\n", (unsigned long)in.volumeId);
  Add(out, "REM CDDBCAT %s\n", Value(in.category).c_str());
  Add(out, "REM COMMENT \"Mivu %s\"\n", in.version.c_str());
  Add(out, "REM\n");
  Add(out, "PERFORMER \"%s\"\n", Value(in.albumArtist).c_str());
  Add(out, "TITLE \"%s\"\n", Value(in.albumTitle).c_str());
  if (in.compressed && in.extension == "mp3")
    Add(out, "FILE \"%s.mp3\" MP3\n", Value(in.name).c_str());
  else if (in.compressed)
    // Other compressed files are named as written, so the sheet points at a file that exists.
    Add(out, "FILE \"%s.%s\" WAVE\n", Value(in.name).c_str(), Value(in.extension).c_str());
  else
    Add(out, "FILE \"%s.wav\" WAVE\n", Value(in.name).c_str());
  int m = 1;
  for (const CueTrack& t : in.tracks) {
    Add(out, "  TRACK %02d AUDIO\n", m++);
    Add(out, "    TITLE \"%s\"\n", Value(t.title).c_str());
    if (in.splitTrackName) Add(out, "    PERFORMER \"%s\"\n", Value(t.artist).c_str());
    int d = t.startSector > in.sectionStart ? t.startSector - in.sectionStart : 0;
    Add(out, "    INDEX 01 %02d:%02d:%02d\n", d / 4500, (d / 75) % 60, d % 75);
  }
  return out;
}

bool WriteCueSheet(const CueSheetInput& in, const std::string& outputDir) {
  return plym::WriteFileAtomically(outputDir + in.name + ".cue", CueSheetText(in), 0644);
}
