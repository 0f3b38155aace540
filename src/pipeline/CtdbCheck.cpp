/*
 * Checks a rip against the CUETools database by looking the disc up by its table of contents and
 * comparing CRCs. CtdbDiscCrc joins the tracks' CRCs into one disc CRC, in the disc's audio-track
 * order. CheckAgainstCtdb gives each input track its own verdict. It takes the disc verdict from
 * that joined CRC when every audio track is present and whole, and otherwise from the tracks'
 * verdicts taken together.
 */
#include "pipeline/CtdbCheck.h"

#include <zlib.h>

#include <algorithm>

#include "disc/CDInfo.h"
#include "metadata/CtdbLookup.h"
#include "pipeline/AccurateRipCheck.h"

bool CtdbDiscCrc(const CDInfo& disc, const std::vector<CtdbTrackInput>& tracks, uint32_t& crc) {
  // Starts from zlib's CRC of no bytes. Each track's CRC is then appended with crc32_combine as if
  // its bytes followed, four bytes per frame, so the result is the CRC of the audio tracks played
  // back to back.
  crc = uint32_t(crc32_z(0, nullptr, 0));
  bool any = false;
  for (int i = 0; i < disc.GetNumTracks(); ++i) {
    const CTocEntry& e = disc.GetTocEntry(i);
    if (e.btFlags & kTocDataFlag) continue;
    const AccurateRipTrackPlace place = AccurateRipPlaceOf(disc, e.btTrack);
    // A track counts only when its length matches the disc's track exactly, so a partial rip of a
    // track makes the whole-disc CRC unavailable.
    auto it = std::find_if(tracks.begin(), tracks.end(), [&](const CtdbTrackInput& t) {
      return t.trackNumber == e.btTrack && t.sums.frames == place.frames;
    });
    if (it == tracks.end()) return false;
    crc = uint32_t(crc32_combine(crc, it->sums.ctdbCrc, z_off_t(it->sums.ctdbFrames * 4)));
    any = true;
  }
  // A disc with no audio tracks yields false, not the empty CRC.
  return any;
}

CtdbRipCheck CheckAgainstCtdb(const CDInfo& disc, const std::vector<CtdbTrackInput>& tracks,
                              const std::atomic<bool>* cancel) {
  CtdbRipCheck check;
  check.tracks.assign(tracks.size(), "");
  const CtdbLookupResult lookup = LookupCtdb(CtdbTocString(disc), cancel);
  check.wholeDisc = CtdbDiscCrc(disc, tracks, check.discCrc);

  // With no input tracks allVerified starts false, so an empty list is never reported as verified.
  bool anyDiffers = false, allVerified = !tracks.empty(), anyTold = false;
  int leastConfidence = -1;
  for (size_t k = 0; k < tracks.size(); ++k) {
    const AccurateRipTrackPlace place = AccurateRipPlaceOf(disc, tracks[k].trackNumber);
    // A track not on the disc, or not whole, gets no verdict: its entry stays "".
    if (place.index < 0 || tracks[k].sums.frames != place.frames) {
      allVerified = false;
      continue;
    }
    const CtdbVerdict v = CtdbTrackVerdict(lookup.entries, place.index, place.audioTracks, tracks[k].sums.ctdbCrc);
    // A track without a record that has track CRCs cannot be told apart from a missing one.
    if (v.result != CtdbResult::NotPresent || lookup.entries.empty()) check.tracks[k] = CtdbVerdictTextOf(lookup, v);
    anyTold = anyTold || v.result != CtdbResult::NotPresent;
    anyDiffers = anyDiffers || v.result == CtdbResult::Differs;
    allVerified = allVerified && v.result == CtdbResult::Verified;
    // Keeps the lowest confidence among verified tracks; for example, confidences 5, 3 and 7 give
    // 3.
    if (v.result == CtdbResult::Verified)
      leastConfidence = leastConfidence < 0 ? v.confidence : std::min(leastConfidence, v.confidence);
  }

  if (lookup.status == CtdbLookupResult::Failed) {
    check.verdict = "not checked";
  } else if (check.wholeDisc) {
    check.verdict = CtdbVerdictText(CtdbDiscVerdict(lookup.entries, check.discCrc));
  } else if (lookup.entries.empty()) {
    check.verdict = "not present";
  } else if (!anyTold) {
    // Old records hold only the disc's CRC, which needs every track.
    check.verdict = "not checked";
    check.summary = "not checked (the database's records for this disc have no track CRCs; only a rip of "
                    "every track can be checked)";
  } else {
    // Every told track must be verified for "verified". Otherwise one differing track makes the
    // verdict "differs", and the rest give "not present".
    check.verdict = allVerified ? CtdbVerdictText({CtdbResult::Verified, leastConfidence}) : anyDiffers ? "differs"
                                                                                                         : "not present";
  }
  if (check.summary.empty()) check.summary = check.verdict + " (" + lookup.message + ")";
  return check;
}
