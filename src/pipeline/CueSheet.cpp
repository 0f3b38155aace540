#include "pipeline/CueSheet.h"

#include <cstdarg>
#include <cstdio>

#include "core/AtomicFile.h"

namespace {

void Add(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Add(std::string& out, const char* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  out += buf;
}

}  // namespace

std::string CueSheetText(const CueSheetInput& in) {
  std::string out;
  if (!in.genre.empty()) Add(out, "REM GENRE \"%s\"\n", in.genre.c_str());
  if (!in.year.empty()) Add(out, "REM DATE %s\n", in.year.c_str());
  Add(out, "REM DISCID %08lx\n", (unsigned long)in.discId);
  Add(out, "REM VOLID %lX\n", (unsigned long)in.volumeId);
  Add(out, "REM CDDBCAT %s\n", in.category.c_str());
  Add(out, "REM COMMENT \"Mivu %s\"\n", in.version.c_str());
  Add(out, "REM\n");
  Add(out, "PERFORMER \"%s\"\n", in.albumArtist.c_str());
  Add(out, "TITLE \"%s\"\n", in.albumTitle.c_str());
  if (in.compressed && in.extension == "mp3")
    Add(out, "FILE \"%s.mp3\" MP3\n", in.name.c_str());
  else if (in.compressed)
    // Other compressed files are named as written, so the sheet points at a file that exists.
    Add(out, "FILE \"%s.%s\" WAVE\n", in.name.c_str(), in.extension.c_str());
  else
    Add(out, "FILE \"%s.wav\" WAVE\n", in.name.c_str());
  int m = 1;
  for (const CueTrack& t : in.tracks) {
    Add(out, "  TRACK %02d AUDIO\n", m++);
    Add(out, "    TITLE \"%s\"\n", t.title.c_str());
    if (in.splitTrackName) Add(out, "    PERFORMER \"%s\"\n", t.artist.c_str());
    int d = t.startSector > in.sectionStart ? t.startSector - in.sectionStart : 0;
    Add(out, "    INDEX 01 %02d:%02d:%02d\n", d / 4500, (d / 75) % 60, d % 75);
  }
  return out;
}

bool WriteCueSheet(const CueSheetInput& in, const std::string& outputDir) {
  return plym::WriteFileAtomically(outputDir + in.name + ".cue", CueSheetText(in), 0644);
}
