// Album text from any source becomes file and folder names: whatever the bytes, the substitution
// table, the case modifiers and the title split, every produced path must stay inside its base
// folder. The check here is written apart from the naming code on purpose; a path that escapes,
// holds a control character or an over-long name stops the fuzzer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Config.h"
#include "pipeline/FileNaming.h"
#include "pipeline/TrackTask.h"

namespace {

constexpr const char* kBase = "/fuzz-out/";

const char* const kFormats[] = {"%7-%4",          "%1/%2/%7 %4",    "%A/%G/%Y/%5 %6 %8 %3 %4", "%l1/%u2/%c4/%f3",
                                "%1%2/%4%1/%4",   "%1/../%2/./%4",  "\\%1\\\\%2\\%4",          "/%1/%2/%4",
                                "%4/%4/%4/%4/%4", "%1 %2 %4 %A %G"};

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// Independent of the naming code: every level of `relative` is a real name.
void CheckRelative(const std::string& relative) {
  Require(!relative.empty() && relative[0] != '/');
  size_t start = 0;
  while (start < relative.size()) {
    size_t slash = relative.find('/', start);
    std::string level = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    Require(!level.empty() && level != "." && level != ".." && level.size() <= 255);
    Require(level.find_first_not_of(". ") != std::string::npos);
    for (unsigned char c : level) Require(c >= 0x20 && c != 0x7F);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  CConfig& cfg = Config();
  cfg.MP3OutputDir = kBase;
  cfg.FileFormatString = kFormats[in.ConsumeIntegralInRange<size_t>(0, std::size(kFormats) - 1)];
  cfg.RILC = in.ConsumeRandomLengthString(40);
  cfg.SplitTrackName = in.ConsumeBool();
  cfg.SplitTrackChar = in.ConsumeIntegral<uint8_t>();

  CTrackTask t;
  t.m_strArtist = in.ConsumeRandomLengthString(300);
  t.m_strAlbum = in.ConsumeRandomLengthString(300);
  t.m_strAlbumArtist = in.ConsumeRandomLengthString(300);
  t.m_strYear = in.ConsumeRandomLengthString(20);
  t.m_strGenre = in.ConsumeRandomLengthString(60);
  t.m_nTrackNumber = in.ConsumeIntegralInRange(1, 99);
  t.m_nTotalTracks = in.ConsumeIntegralInRange(1, 99);
  t.m_nTrackOffset = in.ConsumeIntegralInRange(-9999, 9999);
  t.m_dwCddbId = in.ConsumeIntegral<uint32_t>();
  t.m_dwVolumeId = in.ConsumeIntegral<uint32_t>();
  SplitTitle split = SplitTrackTitle(in.ConsumeRandomLengthString(400), t.m_strAlbumArtist, cfg.SplitTrackName,
                                     char(cfg.SplitTrackChar));
  t.m_strArtist = split.artist.empty() ? t.m_strArtist : split.artist;
  t.m_strTrackName = split.title;
  std::string extension = in.ConsumeBool() ? "flac" : "wav";

  // The track's file: always made, always below the base folder.
  Require(SetTrackOutputPath(t, extension));
  Require(t.m_strFile.rfind(kBase, 0) == 0 && t.m_strOutputDir.rfind(kBase, 0) == 0);
  CheckRelative(t.m_strFile.substr(std::string(kBase).size()));
  Require(t.m_strFile.substr(0, t.m_strOutputDir.size()) == t.m_strOutputDir);
  CheckRelative(FileNameOf(ReplaceExtension(t.m_strFile, in.ConsumeRandomLengthString(8).empty() ? "mp3" : "ogg")));

  // A playlist named from the same values (relative formats only: an absolute one is the user's).
  NameFields fields = TrackNameFields(t);
  ExpandedName list = ExpandFileNameFormat("%1/%2/%4 list", fields);
  if (!list.dir.empty() || !list.name.empty()) CheckRelative(list.dir + (list.name.empty() ? "_" : list.name));
  return 0;
}
