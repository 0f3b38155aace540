// What the fuzz targets share: a property check that stops the run with the failed condition, a
// private program folder (settings, stores and written files of one run stay there and go with
// it), and small album records.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Config.h"
#include "core/Paths.h"
#include "core/TextClean.h"
#include "disc/CDInfo.h"
#include "disc/GenreTable.h"

namespace fuzz {

inline void Require(bool ok, const char* what, int line) {
  if (ok) return;
  std::fprintf(stderr, "property failed (line %d): %s\n", line, what);
  std::abort();
}

inline const std::string& ProgramFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/plym-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    plym::SetAppPath(made);
    return std::string(made);
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    return true;
  }();
  (void)cleanup;
  return folder;
}

// The settings of the private program folder and the built-in genres, once per process.
inline void Setup() {
  static const bool done = [] {
    ProgramFolder();
    Config().Load();
    if (Genres().GenreCount() == 0) Genres().AddBuiltIns();
    return true;
  }();
  (void)done;
}

// An album record with `tracks` audio tracks of a minute each.
inline void SetAudioDisc(CDInfo& info, int tracks) {
  std::vector<DR_TocEntryData> toc;
  for (int k = 0; k < tracks; ++k) toc.push_back({uint32_t(k * 4500), 0, uint8_t(k + 1), {0, 0}});
  toc.push_back({uint32_t(tracks * 4500), 0, kTocLeadOut, {0, 0}});
  info.SetToc(toc);
  info.CalculateDiscID();
  info.Init();
}

// Every text of the record is valid UTF-8 without control characters (tab allowed).
inline bool RecordIsClean(const CDInfo& info) {
  bool clean = plym::IsCleanText(info.GetArtist()) && plym::IsCleanText(info.GetTitle()) &&
               plym::IsCleanText(info.GetYear()) && plym::IsCleanText(info.GetGenre()) &&
               plym::IsCleanText(info.GetExtDisc());
  for (int n = 0; n < info.GetNumTracks(); ++n)
    clean = clean && plym::IsCleanText(info.GetTrackName(n)) && plym::IsCleanText(info.GetExtTrackName(n));
  return clean;
}

}  // namespace fuzz

#define FUZZ_REQUIRE(condition) ::fuzz::Require(condition, #condition, __LINE__)
