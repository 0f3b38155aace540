// Winamp's CD database "in_cdda.cdb" (read only): a magic, an index of (disc ID, unused, offset)
// records, and per disc zero-terminated strings.
#include <cstdio>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/Trace.h"
#include "disc/CDInfo.h"

namespace {

constexpr uint32_t kWinampDBMagic = 0xBEEFF00D;
// The reader seeks by 32-bit offsets: a database is never larger.
constexpr size_t kMaxWinampDBBytes = size_t(1) << 32;

bool ReadU32(FILE* f, uint32_t& v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

// 1 when a zero byte ended the string, 0 at the end of the file.
int ReadWinampDBString(FILE* f, std::string& text) {
  text.clear();
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == 0) return 1;
    text.push_back(char(c));
  }
  return 0;
}

struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

}  // namespace

int CDInfo::ReadFromWinampDB() {
  if (Config().WinampDBPath.empty()) return 0;
  const std::string path = Config().GetWinampDBPath() + "in_cdda.cdb";
  std::string error;
  FILE* f = plym::OpenStreamForReading(path, kMaxWinampDBBytes, &error);
  if (!f) {
    plym::ReportFileProblem(path, error, false);
    return 0;
  }
  FileCloser closer{f};

  uint32_t magic = 0, indexOffset = 0;
  if (!ReadU32(f, magic) || magic != kWinampDBMagic) return 0;
  if (!ReadU32(f, indexOffset) || std::fseek(f, long(indexOffset), SEEK_SET) != 0) return 0;

  uint32_t discId = 0, skipped = 0, recordOffset = 0;
  for (;;) {
    if (!ReadU32(f, discId) || !ReadU32(f, skipped) || !ReadU32(f, recordOffset)) return 0;
    if (discId == m_dwDiscID) break;
  }
  if (std::fseek(f, long(recordOffset) + 12, SEEK_SET) != 0) return 0;

  std::string title, artist, unused;
  if (!ReadWinampDBString(f, title)) return 0;
  SetTitle(title);
  if (!ReadWinampDBString(f, artist)) return 0;
  SetArtist(artist);
  if (!ReadWinampDBString(f, unused)) return 0;

  uint32_t count = 0;
  if (!ReadU32(f, count)) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    int ok = ReadWinampDBString(f, name);
    if (i < uint32_t(kMaxTocSlots)) SetTrackName(name, int(i));
    if (!ok) return 0;
  }
  PLYM_TRACE0(TraceModule::CDInfo, "Winamp CD database entry %08x found", m_dwDiscID);
  return 1;
}
