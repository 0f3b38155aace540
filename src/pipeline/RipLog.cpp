/*
 * Builds the plain-text rip log for a disc and writes it beside the ripped tracks. VerifyAndLog
 * first gets AccurateRip and CTDB verdicts for every track that produced checksums. It stores each
 * verdict in the track's outcome and in the disc's status file, and publishes the outcomes and
 * summaries under m_outcomeLock. It then collects drive and reading facts into RipLogFacts and
 * hands them with the outcomes to FormatRipLog. The three accessors at the end read those
 * published results under the same lock.
 */
#include "pipeline/RipLog.h"

#include <atomic>
#include <cstdio>

#include "core/Config.h"
#include "core/Paths.h"
#include "core/TextClean.h"
#include "core/UserInterface.h"
#include "core/AtomicFile.h"
#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "metadata/AccurateRip.h"
#include "metadata/AccurateRipLookup.h"
#include "pipeline/AccurateRipCheck.h"
#include "pipeline/CtdbCheck.h"
#include "pipeline/FileNaming.h"
#include "pipeline/RipJob.h"
#include "pipeline/RipStatusFile.h"

namespace {

// Always eight uppercase hex digits, zero-padded, so 0x1A2B gives "00001A2B".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Results other than 0, 2 and kStepTrackFailed count as a cancellation only when the outcome
// carries no error text.
std::string ResultText(const TrackOutcome& o) {
  switch (o.result) {
    case 0: return "written";
    case 2: return "skipped";
    case kStepTrackFailed: return "failed";
    default: return o.error.empty() ? "cancelled" : "failed";
  }
}

std::string ReadingModeText(const DR_DriveParams& p) {
  char text[256];
  std::snprintf(text, sizeof text,
                "secure reading %s (mode %d), jitter correction %s, read offset %d samples (end %d), "
                "speed %d, retries %d, %d sectors per read",
                p.bSecureReading ? "on" : "off", p.nSecureMode, p.bJitterCorrection ? "on" : "off", p.nStartOffset,
                p.nEndOffset, p.nSpeed, p.nRetries, p.nSectorsPerRead);
  return text;
}

// The read offset the AccurateRip drive list gives for the drive, for the user to compare.
std::string OffsetHint(const std::string& inquiry, const std::atomic<bool>* cancel) {
  std::string error;
  const std::vector<DriveOffset> list = DriveOffsetList(error, cancel);
  if (list.empty()) return "not read (" + error + ")";
  const auto found = FindDriveOffsetForInquiry(list, inquiry);
  if (!found) return "this drive is not listed";
  char text[96];
  std::snprintf(text, sizeof text, "%+d samples (%u submissions)", found->offset, found->submissions);
  return text;
}

}  // namespace

std::string FormatRipLog(const RipLogFacts& f, const CDInfo& disc, const std::vector<TrackOutcome>& outcomes) {
  std::string log;
  // Every log line, including table rows and blank lines, goes through plym::CleanName before its
  // newline is added.
  auto line = [&log](const std::string& text) { log += plym::CleanName(text) + "\n"; };
  line(f.program + " rip log, " + f.date);
  line("");
  line("Drive: " + f.drive);
  line("Reading: " + f.readingMode);
  if (!f.offsetHint.empty()) line("Drive offset list: " + f.offsetHint);
  line("Disc: " + disc.GetArtist() + " / " + disc.GetTitle());
  line("CDDB disc ID: " + Hex(disc.GetDiscID()) + ", AccurateRip: " + f.accurateRipDisc);
  line("");
  line("Table of contents");
  line("  Track  Kind   Start sector  End sector  Length");
  for (int i = 0; i < disc.GetNumTracks(); ++i) {
    const CTocEntry& e = disc.GetTocEntry(i);
    char row[128];
    std::snprintf(row, sizeof row, "  %5d  %-5s  %12d  %10d  %s", e.btTrack,
                  (e.btFlags & kTocDataFlag) ? "data" : "audio", disc.GetStartSector(e.btTrack),
                  disc.GetEndSector(e.btTrack), disc.GetTrackDuration(e.btTrack).c_str());
    line(row);
  }
  // The lead-out is the TOC entry one past the last track, read only when the disc has tracks.
  if (disc.GetNumTracks() > 0) line("  Lead-out at sector " + std::to_string(disc.GetTocEntry(disc.GetNumTracks()).dwStartSector));

  // For example, outcomes with results 0, 0 and 2, where the second has a CRC mismatch, give
  // written 2 and problems 2.
  int written = 0, accurate = 0, problems = 0;
  for (const TrackOutcome& o : outcomes) {
    line("");
    char head[64];
    std::snprintf(head, sizeof head, "Track %02d: ", o.trackNumber);
    line(head + ResultText(o) + (o.file.empty() ? "" : "  " + o.file));
    if (!o.error.empty()) line("  " + o.error);
    if (o.result == 0) ++written;
    if (o.result != 0 || o.CrcMismatch()) ++problems;
    // A track with no peak and no checksums, such as one cancelled before reading, gets no peak
    // line.
    if (o.peak > 0 || o.haveChecksums) {
      char peak[80];
      std::snprintf(peak, sizeof peak, "  Peak level %d %% (%.1f dB), jitter errors %d", PeakPercent(o.peak),
                    PeakDecibels(o.peak), o.jitterErrors);
      line(peak);
    }
    if (o.loudness.haveTrack) line("  " + LoudnessText(o.loudness));
    // Tracks without checksums end here, so they print no CRC, test or verdict lines and never
    // count as accurate.
    if (!o.haveChecksums) continue;
    line("  CRC32 " + Hex(o.checksums.crc32) + ", without null samples " + Hex(o.checksums.crc32NoNull));
    if (o.tested)
      line("  Test CRC32 " + Hex(o.testCrc) + (o.CrcMismatch() ? ": differs from the copy" : ": the same as the copy"));
    line("  AccurateRip v1 " + Hex(o.checksums.accurateRipV1) + ", v2 " + Hex(o.checksums.accurateRipV2) +
         (o.accurateRip.empty() ? "" : ": " + o.accurateRip));
    // A prefix test: only verdict texts that begin with "accurately ripped" are counted.
    if (o.accurateRip.rfind("accurately ripped", 0) == 0) ++accurate;
    if (!o.ctdb.empty()) line("  CTDB CRC " + Hex(o.checksums.ctdbCrc) + ": " + o.ctdb);
  }
  line("");
  if (!f.accurateRip.empty()) line("AccurateRip: " + f.accurateRip);
  if (!f.ctdb.empty()) line("CTDB: " + f.ctdb);
  char summary[160];
  std::snprintf(summary, sizeof summary, "%s: %d of %zu tracks written, %d accurately ripped, %d with problems",
                f.completed ? "Done" : "Cancelled", written, outcomes.size(), accurate, problems);
  line(summary);
  return log;
}

// Nothing is looked up or logged when there is no disc or no track delivered checksums.
void CRipJob::VerifyAndLog(bool completed) {
  std::shared_ptr<const CDInfo> disc = m_tasks.Disc();
  // A local copy is changed and then republished after each lookup, so readers of m_outcomes see
  // AccurateRip verdicts before CTDB has answered.
  std::vector<TrackOutcome> outcomes = Outcomes();
  bool anyRead = false;
  for (const TrackOutcome& o : outcomes) anyRead = anyRead || o.haveChecksums;
  if (!disc || !anyRead) return;
  CConfig& cfg = Config();

  const AccurateRipDiscIds ids = AccurateRipIdsOf(*disc);
  RipLogFacts facts;
  facts.completed = completed;
  // The disc's dBAR path without its first six characters.
  facts.accurateRipDisc = AccurateRipDbarPath(ids).substr(6);
  if (cfg.AccurateRipLookup && !m_signals.abort) {
    AccurateRipLookupResult lookup = LookupAccurateRip(ids, &m_signals.abortRequested);
    facts.accurateRip = lookup.message;
    CRipStatusFile status;
    status.SetProblemSink([this](const std::string& text) { NoteRecordProblem(text); });
    status.Open(disc->GetDiscID());
    // Each verdict is both stored in the outcome for the log and appended to the track's lines in
    // the disc's status file.
    for (TrackOutcome& o : outcomes) {
      if (!o.haveChecksums) continue;
      const AccurateRipTrackPlace place = AccurateRipPlaceOf(*disc, o.trackNumber);
      const AccurateRipVerdict verdict =
          VerdictOf(lookup.submissions, ids, place.index, o.checksums.accurateRipV1, o.checksums.accurateRipV2);
      o.accurateRip = TrackVerdictText(lookup, verdict);
      status.SelectTrack(o.trackNumber);
      status.WriteInformation("AccurateRip: " + o.accurateRip + " (v1 " + Hex(o.checksums.accurateRipV1) + ", v2 " +
                              Hex(o.checksums.accurateRipV2) + ")");
    }
    std::lock_guard lock(m_outcomeLock);
    m_outcomes = outcomes;
    m_accurateRipSummary = lookup.message;
  }
  if (cfg.CTDBLookup && !m_signals.abort) {
    std::vector<CtdbTrackInput> inputs;
    // Inputs follow the outcome order, skipping tracks without checksums. The loop below therefore
    // pairs check.tracks with outcomes by a separate counter i that advances only on those same
    // tracks.
    for (const TrackOutcome& o : outcomes)
      if (o.haveChecksums) inputs.push_back({o.trackNumber, o.checksums});
    const CtdbRipCheck check = CheckAgainstCtdb(*disc, inputs, &m_signals.abortRequested);
    facts.ctdb = check.summary;
    CRipStatusFile status;
    status.SetProblemSink([this](const std::string& text) { NoteRecordProblem(text); });
    status.Open(disc->GetDiscID());
    // The outcomes here already hold the AccurateRip verdicts from the block above, since both
    // blocks work on the same local vector.
    for (size_t k = 0, i = 0; k < outcomes.size(); ++k) {
      TrackOutcome& o = outcomes[k];
      if (!o.haveChecksums) continue;
      o.ctdb = check.tracks[i++];
      if (o.ctdb.empty()) continue;
      status.SelectTrack(o.trackNumber);
      status.WriteInformation("CTDB: " + o.ctdb + " (CRC " + Hex(o.checksums.ctdbCrc) + ")");
    }
    std::lock_guard lock(m_outcomeLock);
    m_outcomes = outcomes;
    m_ctdbSummary = check.summary;
  }
  // The database verdicts are kept even when no log file is wanted.
  if (!cfg.WriteRipLog) return;

  DR_DriveParams params{};
  CDreloLibrary& lib = *m_library;
  facts.program = "Plym Audio CD Ripper " + cfg.GetDottedVersion();
  facts.date = LocalTimeText();
  facts.drive = lib.DriveName(lib.CurrentDrive());
  facts.readingMode = lib.GetDriveParams(params) == DR_OK ? ReadingModeText(params) : "unknown";
  // For a real drive, a non-empty inquiry text replaces the library's drive name. The offset list
  // is fetched only under the same condition as the AccurateRip lookup.
  if (!lib.IsImageDrive(lib.CurrentDrive())) {
    const std::string inquiry = lib.DriveInfoText();
    if (!inquiry.empty()) facts.drive = inquiry;
    if (cfg.AccurateRipLookup && !m_signals.abort) facts.offsetHint = OffsetHint(inquiry, &m_signals.abortRequested);
  }
  const std::string text = FormatRipLog(facts, *disc, outcomes);

  // Beside the first track written, named after the album; an existing file is never replaced.
  std::string folder;
  // The first outcome with an output file picks the folder; with no written file there is no log.
  for (const TrackOutcome& o : outcomes)
    if (!o.file.empty()) {
      folder = DirectoryOf(o.file);
      break;
    }
  if (folder.empty()) return;
  const std::string base = ReplaceIllegalChars(disc->GetArtist() + " - " + disc->GetTitle());
  // The name is tried as "base.log", then "base (1).log" up to "base (99).log". The first name not
  // taken is written or reported, then the method returns. If all 100 names exist, nothing is
  // written and no problem is noted.
  for (int i = 0; i < 100; ++i) {
    std::string name = FitFileName(i == 0 ? base + ".log" : base + " (" + std::to_string(i) + ").log");
    std::string path = plym::WithTrailingSlash(folder) + name;
    if (plym::FileExists(path)) continue;
    std::string error;
    // Written whole with mode 0644. A failure is passed to the job's problem list rather than
    // stopping the job.
    if (plym::WriteFileAtomically(path, text, 0644, error)) {
      std::lock_guard lock(m_outcomeLock);
      m_ripLogFile = path;
    } else {
      NoteRecordProblem(plym::FileProblemText(path, error, true));
    }
    return;
  }
}

// The accessors take m_outcomeLock because VerifyAndLog sets these strings under it.
std::string CRipJob::AccurateRipSummary() const {
  std::lock_guard lock(m_outcomeLock);
  return m_accurateRipSummary;
}

std::string CRipJob::CtdbSummary() const {
  std::lock_guard lock(m_outcomeLock);
  return m_ctdbSummary;
}

std::string CRipJob::RipLogFile() const {
  std::lock_guard lock(m_outcomeLock);
  return m_ripLogFile;
}
