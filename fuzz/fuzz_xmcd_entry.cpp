// xmcd entries come from servers and from other programs' stores. Whatever the bytes, the record
// holds clean text, and what we write from it reads back as the same record: no value can end its
// line, plant a key or a "#FILENAME=" marker, or change another value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "core/AtomicFile.h"
#include "metadata/cddb.h"

namespace {

constexpr int kTracks = 4;

// Compares field by field and names the first that differs (a finding is read from stderr).
bool SameRecord(const CDInfo& a, const CDInfo& b) {
  const auto same = [](const char* field, const std::string& x, const std::string& y) {
    if (x == y) return true;
    std::fprintf(stderr, "%s differs: '%s' read back as '%s'\n", field, x.c_str(), y.c_str());
    return false;
  };
  bool ok = same("artist", a.GetArtist(), b.GetArtist()) && same("title", a.GetTitle(), b.GetTitle()) &&
            same("year", a.GetYear(), b.GetYear()) && same("genre", a.GetGenre(), b.GetGenre()) &&
            same("extended disc", a.GetExtDisc(), b.GetExtDisc());
  for (int n = 0; n < kTracks; ++n)
    ok = ok && same("track", a.GetTrackName(n), b.GetTrackName(n)) &&
         same("extended track", a.GetExtTrackName(n), b.GetExtTrackName(n));
  return ok;
}

// Every written line is a comment, a known key or our one marker line.
bool LineIsStructure(const std::string& line) {
  static const char* const kKeys[] = {"DISCID=", "DTITLE=", "DYEAR=", "DGENRE=", "EXTD=", "PLAYORDER="};
  if (line.rfind("#FILENAME=", 0) == 0) return false;  // counted apart
  if (line.empty() || line[0] == '#') return true;
  for (const char* key : kKeys)
    if (line.rfind(key, 0) == 0) return true;
  for (const char* indexed : {"TTITLE", "EXTT"}) {
    const size_t n = std::char_traits<char>::length(indexed);
    if (line.rfind(indexed, 0) != 0) continue;
    const size_t eq = line.find('=');
    if (eq == n + 1 || eq == n + 2) return line.find_first_not_of("0123456789", n) == eq;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string text(reinterpret_cast<const char*>(data), size);
  CDInfo read;
  fuzz::SetAudioDisc(read, kTracks);
  CDdb(&read).ParseEntry(text);
  FUZZ_REQUIRE(fuzz::RecordIsClean(read));

  const std::string file = fuzz::ProgramFolder() + "/entry.txt";
  std::remove(file.c_str());
  CDdb writer(&read);
  FUZZ_REQUIRE(writer.WriteEntry(file, true, false));
  std::string written;
  FUZZ_REQUIRE(plym::ReadWholeFile(file, written));

  int markers = 0;
  for (size_t start = 0; start < written.size();) {
    const size_t lf = written.find('\n', start);
    FUZZ_REQUIRE(lf != std::string::npos);
    const std::string line = written.substr(start, lf - start);
    markers += line.rfind("#FILENAME=", 0) == 0;
    FUZZ_REQUIRE(line.rfind("#FILENAME=", 0) == 0 || LineIsStructure(line));
    FUZZ_REQUIRE(line.size() <= 256);
    start = lf + 1;
  }
  FUZZ_REQUIRE(markers == 1);

  CDInfo back;
  fuzz::SetAudioDisc(back, kTracks);
  CDdb(&back).ParseEntry(written);
  FUZZ_REQUIRE(SameRecord(read, back));
  return 0;
}
