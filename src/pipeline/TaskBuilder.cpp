/*
 * Turns an album record into ripping tasks: either one task per selected audio track, or one task
 * for a section of the disc with a CUE sheet written beside it. Both paths build a task through
 * TaskForTrack, which copies names, disc identifiers, the sector range and tag facts from the
 * record. SetJobKind then sets the rip, encode and normalize flags from the configuration. The
 * output extension comes from JobExtension, which fails when the encoder configured for a
 * compressed job cannot be created or is not available. ParseTrackPosition turns "TRACK:MM:SS:FF"
 * text into a track and a sector offset for the ends of a section.
 */
#include "pipeline/TaskBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Config.h"
#include "disc/CDInfo.h"
#include "encoders/Encode.h"
#include "pipeline/CueSheet.h"
#include "pipeline/FileNaming.h"

namespace {

// The extension of the configured encoder for a compressed job, "wav" otherwise.
bool JobExtension(bool compressed, std::string& ext, std::string* error) {
  if (!compressed) {
    ext = "wav";
    return true;
  }
  // This instance is used only to check availability and read the extension; it is destroyed on
  // return.
  std::unique_ptr<CEncoder> enc = CreateEncoderObject(Config().EncoderType);
  if (!enc || !enc->IsAvailable()) {
    if (error) *error = "the encoder " + std::to_string(Config().EncoderType) + " is not available";
    return false;
  }
  ext = enc->GetExtension();
  return true;
}

void SetTagFacts(CTrackTagFacts& f, const CAlbumRelease& album, const CTrackRelease& track) {
  f.date = album.date;
  f.discNumber = album.discNumber;
  f.discTotal = album.discTotal;
  f.compilation = album.compilation;
  f.isrc = track.isrc;
  f.label = album.label;
  f.catalogNumber = album.catalogNumber;
  f.barcode = album.barcode;
  f.country = album.country;
  f.media = album.format;
  f.releaseId = album.releaseId;
  f.releaseGroupId = album.releaseGroupId;
  f.recordingId = track.recordingId;
  f.trackId = track.trackId;
  f.discId = album.discId;
  // A track without its own artist IDs inherits the album's.
  f.artistIds = track.artistIds.empty() ? album.artistIds : track.artistIds;
  f.albumArtistIds = album.artistIds;
  f.coverFile = album.coverFile;
}

// Names and disc fields of a track, as the main view fills them.
CTrackTask TaskForTrack(const CDInfo& info, int track, int trackOffset) {
  CConfig& cfg = Config();
  CTrackTask t;
  // Names and release data are read by slot (the index in the track list), but sectors are read by
  // track number.
  int slot = info.FindTrackIndex(track);
  const CTrackRelease trackRelease = info.GetTrackRelease(slot);
  SplitTitle split = SplitTrackTitle(info.GetTrackName(slot), info.GetArtist(), cfg.SplitTrackName != 0,
                                     char(cfg.SplitTrackChar));
  // A track with its own credited artist keeps its title unsplit and uses that artist instead of
  // the split result.
  if (!trackRelease.artist.empty()) split = {trackRelease.artist, info.GetTrackName(slot)};  // its own artist
  t.m_strArtist = split.artist;
  t.m_strTrackName = split.title;
  t.m_strAlbumArtist = info.GetArtist();
  SetTagFacts(t.m_facts, info.GetRelease(), trackRelease);
  t.m_strAlbum = info.GetTitle();
  t.m_strYear = info.GetYear();
  t.m_strGenre = info.GetGenre();
  t.m_nStartSector = info.GetStartSector(track);
  t.m_nEndSector = info.GetSaveEndSector(track);
  t.m_nTrackNumber = track;
  t.m_nTotalTracks = info.GetNumTracks();
  t.m_dwCddbId = info.GetDiscID();
  t.m_dwVolumeId = info.GetVolID();
  t.m_strTocText = info.GetTocText();
  std::memcpy(t.m_TocBlock.data(), info.GetTocBlock(), kTocBlockSize);
  t.m_nTrackOffset = trackOffset;
  return t;
}

void SetJobKind(CTrackTask& t, bool compressed) {
  CConfig& cfg = Config();
  // -1 marks a WAV-only job with no encoder; the WAV is deleted only when it is also encoded.
  t.m_nEncoderId = compressed ? cfg.EncoderType : -1;
  t.m_bRip = true;
  t.m_bNormalize = cfg.bNormTrack != 0;
  t.m_bEncode = t.m_bDeleteWav = compressed;
  t.m_bRiffWav = cfg.OutputRiffWavaFile != 0;
}

}  // namespace

int BuildCdJobTasks(const CDInfo& info, const CdJobOptions& options, CTrackTaskList& list, std::string* error) {
  std::string ext;
  if (!JobExtension(options.compressed, ext, error)) return -1;
  int made = 0;
  for (int i = 0; i < info.GetNumTracks(); ++i) {
    int track = info.GetTrack(i);
    if (!info.IsAudioTrack(track)) continue;
    if (!options.tracks.empty() && std::find(options.tracks.begin(), options.tracks.end(), track) == options.tracks.end())
      continue;
    CTrackTask t = TaskForTrack(info, track, options.trackOffset);
    // The whole job stops at the first track whose name format yields no usable path.
    if (!SetTrackOutputPath(t, ext)) {
      if (error) *error = "track " + std::to_string(track) + ": the file-name format gives no usable path";
      return -1;
    }
    SetJobKind(t, options.compressed);
    list.Add(t);
    ++made;
  }
  // The list keeps its own copy of the record, set only when at least one task was added.
  if (made > 0) list.SetDisc(std::make_shared<CDInfo>(info));
  return made;
}

bool ParseTrackPosition(const std::string& text, int& track, int& offsetSectors, bool& hasOffset) {
  int mm = 0, ss = 0, ff = 0;
  char extra = 0;
  hasOffset = text.find(':') != std::string::npos;
  if (hasOffset) {
    // The trailing %c must stay unmatched, so exactly four conversions means nothing follows.
    // "3:01:02:10" gives track 3 and (1*60+2)*75+10 = 4660 sectors, while "3:01:02:10x" fails.
    if (std::sscanf(text.c_str(), "%d:%d:%d:%d%c", &track, &mm, &ss, &ff, &extra) != 4) return false;
    // 75 sectors make one second of CD audio, hence frames 0..74.
    if (mm < 0 || mm > 99 || ss < 0 || ss > 59 || ff < 0 || ff > 74) return false;
  } else if (std::sscanf(text.c_str(), "%d%c", &track, &extra) != 1) {
    return false;
  }
  // Without a colon the parts stay 0, so the offset is 0.
  offsetSectors = (mm * 60 + ss) * 75 + ff;
  return track > 0;
}

int BuildSectionTask(CDInfo& info, const SectionSpec& s, CTrackTaskList& list, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  if (!info.IsAudioTrack(s.fromTrack) || !info.IsAudioTrack(s.toTrack)) return fail("no such audio track");
  std::string name, subDir;
  if (!s.format.empty()) {
    // Named like a track by the format, with the section's name (or its first track's) as the title.
    CTrackTask named = TaskForTrack(info, s.fromTrack, s.trackOffset);
    if (!s.name.empty()) named.m_strTrackName = s.name;
    const ExpandedName n = ExpandFileNameFormat(s.format, TrackNameFields(named));
    // The leading character of an absolute directory is dropped so the result stays relative to
    // the output directory.
    subDir = n.absolute ? n.dir.substr(1) : n.dir;
    name = SafePathComponent(n.name);
    if (name.empty() || !IsSafeRelativePath(subDir + name)) return fail("the file-name format gives no usable path");
  } else {
    name = SafePathComponent(ReplaceIllegalChars(s.name));
  }
  if (name.empty()) return fail("the section needs a name");
  auto clamp = [&](int track, int offset) {
    // A negative offset selects the track's end, and other offsets are capped at it: start 1000,
    // end 5000 and offset 4660 give 5000.
    int32_t start = info.GetStartSector(track), end = info.GetSaveEndSector(track);
    if (offset < 0) return end;
    return std::min<int32_t>(start + offset, end);
  };
  int32_t first = clamp(s.fromTrack, s.fromOffset), last = clamp(s.toTrack, s.toOffset);
  // The two ends may lie in different tracks, so a fromTrack after toTrack still gives last <
  // first.
  if (last < first) return fail("the section ends before it starts");
  std::string ext;
  if (!JobExtension(s.compressed, ext, error)) return -1;

  CConfig& cfg = Config();
  CueSheetInput cue;
  cue.name = name;
  cue.genre = info.GetGenre();
  cue.year = info.GetYear();
  cue.discId = info.GetDiscID();
  cue.volumeId = info.GetVolID();
  cue.category = info.GetCDDBCat();
  cue.version = cfg.GetVersion();
  cue.albumArtist = info.GetArtist();
  cue.albumTitle = info.GetTitle();
  cue.compressed = s.compressed;
  cue.extension = ext;
  cue.splitTrackName = cfg.SplitTrackName != 0;
  cue.sectionStart = first;
  int fromIndex = info.FindTrackIndex(s.fromTrack), toIndex = info.FindTrackIndex(s.toTrack);
  // The CUE sheet lists every track from the first to the last in disc order, each with its
  // absolute start sector.
  for (int i = fromIndex; i <= toIndex; ++i) {
    int track = info.GetTrack(i);
    SplitTitle split =
        SplitTrackTitle(info.GetTrackName(i), info.GetArtist(), cfg.SplitTrackName != 0, char(cfg.SplitTrackChar));
    cue.tracks.push_back({split.title, split.artist, info.GetStartSector(track)});
  }
  std::string outDir = cfg.GetMP3OutputDir() + subDir;
  // The directory and the CUE sheet are written before the task exists, so a failure here adds
  // nothing to the list.
  if (!CreateOutputDirectory(outDir) || !WriteCueSheet(cue, outDir)) return fail("cannot write " + outDir + name + ".cue");

  CTrackTask t = TaskForTrack(info, s.fromTrack, s.trackOffset);
  // The section's own name is the title, even when a format named the file.
  t.m_strTrackName = s.name;
  // The section is no one recording: the facts of its first track do not describe it.
  t.m_facts.isrc.clear();
  t.m_facts.recordingId.clear();
  t.m_facts.trackId.clear();
  t.m_strFile = outDir + name + "." + ext;
  t.m_strOutputDir = outDir;
  t.m_nStartSector = first;
  t.m_nEndSector = last;
  SetJobKind(t, s.compressed);
  // Records the section's output kind in the shared configuration: 1 for compressed, 0 for WAV.
  cfg.PCopyEncType = s.compressed ? 1 : 0;
  list.Add(t);
  return 1;
}
