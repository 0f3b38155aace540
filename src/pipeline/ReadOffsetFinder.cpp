/*
 * Finds a drive's read offset by comparing raw reads with AccurateRip sums. Run looks the disc up
 * and collects each audio track's entries from the matching submissions. Among the first kTracks
 * audio tracks, it reads a short window around sector 450, or at most twice a whole track, through
 * ReadRaw. It computes the sums at every shift and tallies the shifts whose sum equals an entry's.
 * ReadRaw zeroes the drive record's offsets for the read and writes the saved record back
 * afterwards, whether the read succeeded or failed.
 */
#include "pipeline/ReadOffsetFinder.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "metadata/AccurateRip.h"
#include "metadata/AccurateRipLookup.h"
#include "pipeline/AccurateRipCheck.h"
#include "pipeline/ShiftedChecksums.h"

namespace {

// One sector beyond the search range on each side, so every shift of up to kRangeSectors still
// lands on read audio: 6 sectors with a range of 5.
constexpr int kMarginSectors = CReadOffsetFinder::kRangeSectors + 1;
constexpr int kFrame450 = 450;
constexpr int kWholeTrackReads = 2;  // whole tracks read at most (the reply had no frame-450 sums)

struct AudioTrack {
  int number = 0;
  int index = 0;  // among the audio tracks, as the database lists them
  int32_t start = 0, end = 0;
};

// The shifts at which `sums` holds `value`; a value found at several shifts (silence, say) tells
// nothing and gives none.
std::vector<int> ShiftsOf(const std::vector<uint32_t>& sums, uint32_t value) {
  std::vector<int> shifts;
  // Index i of `sums` is shift i - kRange: with kRange 2940, index 0 is -2940 samples and index
  // 3607 is +667.
  for (size_t i = 0; i < sums.size(); ++i)
    if (sums[i] == value) shifts.push_back(int(i) - CReadOffsetFinder::kRange);
  if (shifts.size() > 1) shifts.clear();
  return shifts;
}

}  // namespace

std::string CandidateText(const ReadOffsetCandidate& c) {
  char text[160];
  // Example: offset 667 on three tracks with summed confidence 25 prints "+667 samples (certain: 3
  // tracks agree, confidence 25)"; a single track reads "1 track agrees".
  std::snprintf(text, sizeof text, "%+d samples (%s: %d track%s agree%s, confidence %d%s)", c.offset,
                c.certain ? "certain" : "likely", c.tracks, c.tracks == 1 ? "" : "s", c.tracks == 1 ? "s" : "",
                c.confidence, c.wholeTrack ? ", whole-track checksums" : "");
  return text;
}

bool StoreReadOffset(CDreloLibrary& library, int offset) {
  DR_DriveParams p{};
  if (library.GetDriveParams(p) != DR_OK) return false;
  // The existing record is read first, so only the two offsets change and both get the same value.
  p.nStartOffset = p.nEndOffset = offset;
  return library.SetDriveParams(p) == DR_OK;
}

bool CReadOffsetFinder::ReadRaw(int32_t first, int32_t last, std::vector<uint32_t>& words, std::string& error,
                                const std::function<void(int)>& percent) {
  // Every requested sector gets 588 zeroed words up front. Sectors clipped away below, before
  // sector 0 or at and past the lead-out, stay silence.
  words.assign(size_t(last - first + 1) * 588, 0);
  const int count = m_disc.GetNumTracks();
  // The lead-out is the TOC entry after the last track. With no tracks it is 0, so `to` becomes -1
  // and nothing is read.
  const int32_t leadOut = count > 0 ? int32_t(m_disc.GetTocEntry(count).dwStartSector) : 0;
  const int32_t from = std::max(first, 0), to = std::min(last, leadOut - 1);
  if (from > to) return true;

  // The record is saved before any change so it can be written back however the read ends; if
  // there is no record, the drive is left untouched.
  DR_DriveParams saved{};
  if (m_lib.GetDriveParams(saved) != DR_OK) {
    error = "the drive has no settings record";
    return false;
  }
  DR_DriveParams raw = saved;
  raw.nStartOffset = raw.nEndOffset = 0;
  m_lib.SetDriveParams(raw);
  int32_t bufferBytes = 0;
  bool ok = m_lib.BeginRead(from, to, bufferBytes) == DR_OK && bufferBytes > 0;
  if (!ok) {
    error = "cannot read sectors " + std::to_string(from) + " to " + std::to_string(to);
    if (std::string why = m_lib.LastError(); !why.empty()) error += ": " + why;
  }
  // Writing begins at the first sector actually read: with first -6 and from 0, the first 3528
  // words stay zero.
  size_t at = size_t(from - first) * 588;
  std::vector<uint8_t> buffer(ok ? size_t(bufferBytes) : 0);
  while (ok) {
    if (m_signals.abort) break;
    int32_t got = bufferBytes;
    // libraryAbort lets the library give up inside a chunk; m_signals.abort is also tested before
    // each chunk.
    const int32_t status = m_lib.ReadChunk(buffer.data(), got, &m_signals.libraryAbort);
    if (status == DR_READ_DONE) break;
    if (status == DR_READ_ERROR) {
      error = "read error near sector " + std::to_string(from + int32_t(at / 588) - (from - first));
      if (std::string why = m_lib.LastError(); !why.empty()) error = why;
      ok = false;
      break;
    }
    // Each 4-byte frame becomes one little-endian stereo word. The count is capped by the room
    // left, so an oversized last chunk cannot write past `words`.
    const size_t frames = std::min(size_t(std::max(got, 0)) / 4, words.size() - at);
    for (size_t i = 0; i < frames; ++i) {
      const uint8_t* b = &buffer[4 * i];
      words[at + i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    at += frames;
    if (percent) percent(m_lib.ReadProgress());
  }
  m_lib.EndRead();
  m_lib.SetDriveParams(saved);
  // An abort leaves the loop with ok still true; here it becomes a failure, so the caller never
  // uses a partial read.
  if (ok && m_signals.abort) {
    error = "cancelled";
    ok = false;
  }
  return ok;
}

ReadOffsetReport CReadOffsetFinder::Run(const std::function<void(const std::string&, int)>& progress) {
  ReadOffsetReport report;
  auto step = [&](const std::string& text, int percent) {
    if (progress) progress(text, percent);
  };
  auto cancelled = [&] {
    report.status = ReadOffsetReport::Cancelled;
    report.candidates.clear();
    report.message = "cancelled";
    return report;
  };

  // The disc in the database.
  step("Looking the disc up in the AccurateRip database", 0);
  const AccurateRipDiscIds ids = AccurateRipIdsOf(m_disc);
  const AccurateRipLookupResult lookup = LookupAccurateRip(ids, &m_signals.abortRequested);
  if (m_signals.abort) return cancelled();
  if (lookup.status == AccurateRipLookupResult::Failed) {
    report.message = lookup.message;
    return report;
  }
  std::vector<AudioTrack> tracks;
  for (int i = 0, index = 0; i < m_disc.GetNumTracks(); ++i) {
    const CTocEntry& e = m_disc.GetTocEntry(i);
    if (e.btFlags & kTocDataFlag) continue;
    // Data tracks are skipped without advancing `index`, which keeps it aligned with the
    // database's per-track lists.
    tracks.push_back({e.btTrack, index++, m_disc.GetStartSector(e.btTrack), m_disc.GetEndSector(e.btTrack)});
  }
  // The database's entries for a track: those of this disc with a confidence.
  auto entriesOf = [&](int index) {
    // A submission counts only when all four of its ids match this disc's. An entry with zero
    // confidence is left out, as is an index past the submission's track list.
    std::vector<AccurateRipEntry> entries;
    for (const AccurateRipSubmission& s : lookup.submissions)
      if (s.ids.id1 == ids.id1 && s.ids.id2 == ids.id2 && s.ids.cddbId == ids.cddbId &&
          s.ids.trackCount == ids.trackCount && size_t(index) < s.tracks.size() && s.tracks[size_t(index)].confidence)
        entries.push_back(s.tracks[size_t(index)]);
    return entries;
  };
  bool anyEntry = false;
  for (const AudioTrack& t : tracks) anyEntry = anyEntry || !entriesOf(t.index).empty();
  // A disc the database has, but whose entries all lack confidence, is reported the same as one it
  // does not have.
  if (lookup.status == AccurateRipLookupResult::NotInDatabase || !anyEntry) {
    report.status = ReadOffsetReport::NotInDatabase;
    report.message = "this disc is not in the AccurateRip database; try a disc that is (most commercial CDs are)";
    return report;
  }

  // Per shift: the tracks that agree, their confidence, and whether whole tracks told it.
  std::map<int, ReadOffsetCandidate> found;
  const int lastAudio = tracks.empty() ? -1 : tracks.back().number;
  int wholeTrackReads = 0;
  const int compare = std::min<int>(kTracks, int(tracks.size()));
  for (int k = 0; k < compare; ++k) {
    const AudioTrack& t = tracks[size_t(k)];
    const std::vector<AccurateRipEntry> entries = entriesOf(t.index);
    const bool haveFrame450 = std::any_of(entries.begin(), entries.end(), [](auto& e) { return e.frame450Crc != 0; });
    const int32_t length = t.end - t.start + 1;
    // Frame-450 sums are used only when some entry has one and the track is longer than 456
    // sectors, so the window around sector 450 stays inside the track.
    const bool frame450 = haveFrame450 && length > kFrame450 + kMarginSectors;
    // Tracks without entries are skipped and not counted. Once two whole-track reads have been
    // made, later tracks that would need one are skipped, but frame-450 tracks still run.
    if (entries.empty() || (!frame450 && wholeTrackReads >= kWholeTrackReads)) continue;
    if (!frame450) ++wholeTrackReads;

    const std::string reading = "Reading track " + std::to_string(t.number);
    // Spreads each track's 0..100 over its share of the whole: with four tracks, k=1 at 50%
    // reports 37.
    auto percent = [&](int p) { step(reading, (k * 100 + p) / compare); };
    step(reading, k * 100 / compare);
    std::vector<uint32_t> words;
    std::string error;
    // The frame-450 window runs from sector start+444 to start+456, 13 sectors. The whole-track
    // window is the track plus 6 sectors on either side.
    const int32_t first = frame450 ? t.start + kFrame450 - kMarginSectors : t.start - kMarginSectors;
    const int32_t last = frame450 ? t.start + kFrame450 + kMarginSectors : t.end + kMarginSectors;
    if (!ReadRaw(first, last, words, error, percent)) {
      if (m_signals.abort) return cancelled();
      report.message = "track " + std::to_string(t.number) + ": " + error;
      return report;
    }
    std::vector<uint32_t> sums;
    if (frame450) {
      // Word 3528 of the window (6 sectors of 588) is the track's sector 450 at shift zero.
      sums = ShiftedWeightedSums(words, int64_t(kMarginSectors) * 588, 1, 588, kRange);
    } else {
      const uint64_t frames = uint64_t(length) * 588;
      // The first TOC entry's track skips kSkipFrames at its start, and the last audio track drops
      // kSkipFrames at its end. A last track shorter than that gets an end of 0.
      const bool firstTrack = m_disc.GetTocEntry(0).btTrack == t.number, lastTrack = t.number == lastAudio;
      const uint64_t skip = CTrackChecksums::kSkipFrames;
      sums = ShiftedWeightedSums(words, int64_t(kMarginSectors) * 588, firstTrack ? skip : 1,
                                 lastTrack ? (frames > skip ? frames - skip : 0) : frames, kRange);
    }
    if (m_signals.abort) return cancelled();
    ++report.tracksCompared;
    std::map<int, int> agreeing;  // shift -> best confidence of this track
    for (const AccurateRipEntry& e : entries) {
      const uint32_t value = frame450 ? e.frame450Crc : e.crc;
      if (value == 0) continue;
      // Per track only the best confidence at a shift is kept, so several matching submissions
      // still count that track once.
      for (int shift : ShiftsOf(sums, value)) agreeing[shift] = std::max(agreeing[shift], int(e.confidence));
    }
    for (const auto& [shift, confidence] : agreeing) {
      ReadOffsetCandidate& c = found[shift];
      c.offset = shift;
      ++c.tracks;
      // Example: track 1 matches +667 with confidence 12 and track 2 with 13, giving tracks 2,
      // confidence 25, certain.
      c.confidence += confidence;
      c.wholeTrack = c.wholeTrack || !frame450;
    }
  }
  step("Comparing", 100);
  for (auto& [shift, c] : found) {
    c.certain = c.tracks >= 2;
    report.candidates.push_back(c);
  }
  // std::sort is not stable, so candidates equal in both tracks and confidence come out in no set
  // order.
  std::sort(report.candidates.begin(), report.candidates.end(), [](const auto& a, const auto& b) {
    return a.tracks != b.tracks ? a.tracks > b.tracks : a.confidence > b.confidence;
  });
  if (report.candidates.empty()) {
    report.status = ReadOffsetReport::NotFound;
    report.message = "no read offset within +/- 5 sectors matches the database (" +
                     std::to_string(report.tracksCompared) +
                     " tracks compared); this pressing may be missing there: try another disc";
    return report;
  }
  report.status = ReadOffsetReport::Found;
  const ReadOffsetCandidate& best = report.candidates.front();
  report.message = "read offset " + CandidateText(best);
  if (!best.certain) report.message += "; confirm it with another disc or a disc with more tracks";
  return report;
}
