// plym-cli verify: checks ripped files against the AccurateRip database and the CUETools database.
#include <algorithm>
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDrive.h"
#include "app/cli/CliRip.h"
#include "core/TextClean.h"
#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "metadata/AccurateRip.h"
#include "metadata/AccurateRipLookup.h"
#include "metadata/Ctdb.h"
#include "pipeline/AccurateRipCheck.h"
#include "pipeline/CtdbCheck.h"

namespace {

// Each file is paired with one track, then checksummed. One AccurateRip lookup for the whole disc
// gives each file a verdict. The checksums of every readable file then go to a single CUETools
// check. A file counts as confirmed if either database confirms it, and the exit status comes from
// those flags and from why they are missing.
int RunVerify(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli [--drive N|IMAGE] verify [--tracks 1,3-5] FILE...\n"
                "Computes the AccurateRip checksums (v1 and v2), the CRC32 and the CUETools database CRC of\n"
                "each file, which holds one track of the disc in the drive (the disc's audio tracks in\n"
                "order, or those of --tracks), and looks them up in the AccurateRip database (setting\n"
                "AccurateRipServer) and the CUETools database (setting CTDBServer). With a file for every\n"
                "audio track the whole disc's CUETools CRC is checked too.\n"
                "Exit status: 0 when every file is confirmed by at least one of the two databases, 1 when\n"
                "one is not (a mismatch, not in a database, not readable), 3 when neither database could\n"
                "be asked (or gave a usable answer).\n");
    return 0;
  }
  std::vector<int> tracks;
  std::vector<std::string> files;
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    // "--tracks" as the last argument has no value and is rejected as an unknown option. A lone
    // "-" is taken as a file name.
    if (ctx.args[i] == "--tracks" && i + 1 < ctx.args.size()) {
      if (!ParseTrackList(ctx.args[++i], tracks)) return CliUsageError("--tracks needs a list like 1,3-5");
    } else if (ctx.args[i].size() > 1 && ctx.args[i][0] == '-') {
      return CliUsageError("verify: unknown option " + plym::TerminalText(ctx.args[i]));
    } else {
      files.push_back(ctx.args[i]);
    }
  }
  if (files.empty()) return CliUsageError("verify: name the files to check");

  CDInfo info;
  if (int rc = CliReadToc(ctx, info)) return rc;
  info.CalculateDiscID();
  // Without --tracks, the files take the disc's first audio tracks in order. With data track 1 and
  // audio tracks 2 to 12, three files get tracks 2, 3 and 4.
  if (tracks.empty()) {
    for (int i = 0; i < info.GetNumTracks() && tracks.size() < files.size(); ++i)
      if (info.IsAudioTrack(info.GetTrack(i))) tracks.push_back(info.GetTrack(i));
  }
  // This also catches more files than audio tracks, and a --tracks list of a different length.
  if (tracks.size() != files.size())
    return CliUsageError("verify: " + std::to_string(files.size()) + " files for " + std::to_string(tracks.size()) +
                        " tracks");

  const AccurateRipDiscIds ids = AccurateRipIdsOf(info);
  // The database is asked once for the whole disc; each file's verdict is then worked out locally
  // from the submissions.
  const AccurateRipLookupResult lookup = LookupAccurateRip(ids);
  std::printf("AccurateRip disc: %s\n%s\n", AccurateRipDbarPath(ids).c_str(), plym::TerminalText(lookup.message).c_str());

  int accurate = 0, unreadable = 0;
  // Flags whether each file was confirmed by either database. Exit 0 needs every flag set.
  std::vector<bool> confirmed(files.size(), false);
  std::vector<CtdbTrackInput> ctdbInputs;
  std::vector<size_t> ctdbFile;  // the file of each input
  for (size_t k = 0; k < files.size(); ++k) {
    const std::string shown = plym::TerminalText(files[k]);
    const AccurateRipTrackPlace place = AccurateRipPlaceOf(info, tracks[k]);
    // A negative index means the track is not an audio track of this disc. Such a file gets no
    // checksums and stays unconfirmed.
    if (place.index < 0) {
      std::printf("Track %02d  %s\n  not an audio track of this disc\n", tracks[k], shown.c_str());
      continue;
    }
    TrackChecksumValues sums;
    std::string error;
    if (!ChecksumSoundFile(files[k], place, sums, error)) {
      std::printf("Track %02d  %s\n  %s\n", tracks[k], shown.c_str(), plym::TerminalText(error).c_str());
      // A count above zero keeps the run from reporting "unreachable", since a file itself failed.
      ++unreadable;
      continue;
    }
    const AccurateRipVerdict verdict =
        VerdictOf(lookup.submissions, ids, place.index, sums.accurateRipV1, sums.accurateRipV2);
    if (verdict.result == AccurateRipResult::Accurate) {
      ++accurate;
      confirmed[k] = true;
    }
    std::printf("Track %02d  %s\n  AccurateRip v1 %08X  v2 %08X  CRC32 %08X  CRC32 w/o null %08X: %s\n", tracks[k],
                shown.c_str(), sums.accurateRipV1, sums.accurateRipV2, sums.crc32, sums.crc32NoNull,
                TrackVerdictText(lookup, verdict).c_str());
    // Only files whose checksums were computed go on to the CUETools check, so that check may see
    // fewer inputs than files.
    ctdbInputs.push_back({tracks[k], sums});
    ctdbFile.push_back(k);
  }
  // This count covers AccurateRip alone and is measured against every file named.
  std::printf("%d of %zu tracks accurately ripped\n", accurate, files.size());

  std::printf("CTDB disc: %s\n", CtdbTocString(info).c_str());
  // The verdicts in ctdb.tracks are read by the same index as ctdbInputs.
  const CtdbRipCheck ctdb = CheckAgainstCtdb(info, ctdbInputs);
  for (size_t i = 0; i < ctdbInputs.size(); ++i) {
    const std::string& verdict = ctdb.tracks[i];
    std::printf("Track %02d  CTDB CRC %08X: %s\n", ctdbInputs[i].trackNumber, ctdbInputs[i].sums.ctdbCrc,
                verdict.empty() ? "no track CRC in the database" : verdict.c_str());
    // A file is confirmed by CUETools when its own verdict starts with "verified", or when the
    // whole-disc verdict does.
    if (verdict.rfind("verified", 0) == 0 || (ctdb.wholeDisc && ctdb.verdict.rfind("verified", 0) == 0))
      confirmed[ctdbFile[i]] = true;
  }
  if (ctdb.wholeDisc) std::printf("CTDB disc CRC %08X\n", ctdb.discCrc);
  std::printf("CTDB: %s\n", plym::TerminalText(ctdb.summary).c_str());
  // Exit 0 only when every file was confirmed by at least one of the two databases.
  if (std::count(confirmed.begin(), confirmed.end(), true) == std::ptrdiff_t(files.size())) return kExitOk;
  // Nothing could be compared because neither database answered: not a verdict on the files.
  if (lookup.status == AccurateRipLookupResult::Failed && ctdb.verdict.rfind("not checked", 0) == 0 && unreadable == 0) {
    std::fprintf(stderr, "plym-cli: neither the AccurateRip nor the CUETools database could be asked: %s\n",
                 plym::TerminalText(lookup.message).c_str());
    return kExitUnreachable;
  }
  return kExitFailed;
}

CliRegistration reg{"verify", "Check ripped files against the AccurateRip and CUETools databases", RunVerify};

}  // namespace

namespace {

// The drive's inquiry text and read offset setting are printed first. The inquiry text is then
// matched against the AccurateRip drive offset list.
int RunDriveOffset(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli [--drive N] drive-offset\n"
                "Looks the drive up in the AccurateRip drive offset list and prints the read offset\n"
                "(in samples) that the list gives for its model, next to the drive's setting.\n"
                "Exit status: 0 when the list names the drive, 1 when it does not (or the drive is a\n"
                "disc image, which has no read offset), 3 when the list could neither be fetched nor\n"
                "was kept from an earlier run.\n");
    return 0;
  }
  if (!ctx.args.empty()) return CliUsageError("drive-offset takes no arguments");
  // Only the drive is selected here; no TOC is read, so no disc is needed.
  if (int rc = CliSelectDrive(ctx)) return rc;
  CDreloLibrary& lib = DreloLib();
  const int drive = lib.CurrentDrive();
  const std::string inquiry = lib.DriveInfoText();
  DR_DriveParams params{};
  // If the parameters cannot be read, the setting is shown as 0.
  const int current = lib.GetDriveParams(params) == DR_OK ? params.nStartOffset : 0;
  std::printf("%s\nRead offset setting: %+d samples\n", plym::TerminalText(inquiry).c_str(), current);
  // For a disc image the inquiry and setting are still printed, but the command fails before any
  // list is fetched.
  if (lib.IsImageDrive(drive)) {
    std::fprintf(stderr, "plym-cli: drive %d is a disc image, which has no read offset to look up\n", drive);
    return kExitFailed;
  }
  std::string error;
  const std::vector<DriveOffset> list = DriveOffsetList(error);
  // An empty list is taken as a failure to read it, and error says why.
  if (list.empty()) {
    std::fprintf(stderr, "plym-cli: the AccurateRip drive offset list could not be read: %s\n",
                 plym::TerminalText(error).c_str());
    return kExitUnreachable;
  }
  // The match uses the drive's inquiry text, and an empty result means the model is not listed.
  const auto found = FindDriveOffsetForInquiry(list, inquiry);
  if (!found) {
    std::printf("This drive is not in the AccurateRip drive offset list.\n");
    // The literal 1 here is the same failure status as kExitFailed in the help above.
    return 1;
  }
  // This prints the offset the list suggests next to the drive's name as listed, with its
  // submission count. Nothing in the settings is changed.
  std::printf("AccurateRip drive offset list: %+d samples for %s (%u submissions)\n", found->offset,
              plym::TerminalText(found->drive).c_str(), found->submissions);
  return 0;
}

CliRegistration driveOffsetReg{"drive-offset", "Suggest the drive's read offset from the AccurateRip drive list",
                               RunDriveOffset};

}  // namespace
