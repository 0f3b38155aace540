// plym-cli find-offset: finds the drive's read offset from the loaded disc, when the AccurateRip
// database knows it; --save keeps the offset in the drive's settings.
#include <unistd.h>

#include <cstdio>

#include "app/cli/CancelOnSignal.h"
#include "app/cli/CliCommand.h"
#include "app/cli/CliDriveSettings.h"
#include "core/Config.h"
#include "core/TextClean.h"
#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "pipeline/ReadOffsetFinder.h"

namespace {

int RunFindOffset(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli [--drive N|PATH] find-offset [--save]\n"
                "Finds the drive's read offset from the loaded audio CD. The disc must be in the AccurateRip\n"
                "database (setting AccurateRipServer), as most commercial CDs are. The first audio tracks are\n"
                "read once without offset correction and compared with the database at every offset within\n"
                "+/- 5 sectors (2940 samples). Each offset found is printed with the number of tracks that\n"
                "agree on it; two or more make it certain.\n\n"
                "  --save   keep the best offset as the drive's read offset (start and end offset), when it\n"
                "           is certain\n\n"
                "Exit status: 0 an offset was found (and saved with --save), 1 none was found or it could\n"
                "not be saved, 2 wrong arguments, 130 cancelled.\n");
    return 0;
  }
  bool save = false;
  // --save is the only argument; anything else is a usage error before the drive is touched.
  for (const std::string& a : ctx.args) {
    if (a == "--save") save = true;
    else return CliUsageError("find-offset: unknown argument '" + a + "' (see --help)");
  }
  // A nonzero status from selecting the drive is returned unchanged.
  if (int rc = CliSelectKeptDrive(ctx)) return rc;
  CDreloLibrary& lib = DreloLib();
  CDInfo info;
  // A failed TOC read and a disc with no tracks get the same error; the library's last error is
  // added only when it is not empty.
  if (info.ReadToc(lib) != DR_OK || info.GetNumTracks() <= 0) {
    const std::string why = lib.LastError();
    std::fprintf(stderr, "plym-cli: no readable disc in %s%s\n", plym::TerminalText(lib.DriveName(lib.CurrentDrive())).c_str(),
                 why.empty() ? "" : (": " + plym::TerminalText(why)).c_str());
    return 1;
  }
  info.CalculateDiscID();
  DR_DriveParams params{};
  lib.GetDriveParams(params);
  // Prints the offset currently set (the start offset) so it can be compared with the offsets
  // found below.
  std::printf("Drive: %s\nRead offset setting: %+d samples\n", plym::TerminalText(lib.DriveInfoText()).c_str(),
              params.nStartOffset);
  // stdout is flushed before progress goes to stderr, so the drive lines appear before the
  // progress line.
  std::fflush(stdout);

  CReadOffsetFinder finder(lib, info);
  // Progress is drawn only when stderr is a terminal: "\r\033[K" returns to the start of the line
  // and clears it, so each step overwrites the last.
  const bool terminal = isatty(STDERR_FILENO);
  ReadOffsetReport report;
  {
    // The signal handler lives only in this block: Ctrl+C during Run aborts the finder, and after
    // the block signals act as before.
    CCancelOnSignal onSignal([&finder] { finder.Signals().Abort(); });
    report = finder.Run([terminal](const std::string& step, int percent) {
      if (terminal) std::fprintf(stderr, "\r\033[K%s: %d %%", step.c_str(), percent);
    });
    // Clears the last progress line so that the results start on a clean line.
    if (terminal) std::fprintf(stderr, "\r\033[K");
  }
  // A cancelled search exits with 130 and saves nothing.
  if (report.status == ReadOffsetReport::Cancelled) {
    std::fprintf(stderr, "plym-cli: find-offset cancelled; the drive's settings are unchanged\n");
    return 130;
  }
  if (report.status != ReadOffsetReport::Found) {
    std::fprintf(stderr, "plym-cli: %s\n", plym::TerminalText(report.message).c_str());
    return 1;
  }
  for (const ReadOffsetCandidate& c : report.candidates)
    std::printf("Read offset %s\n", CandidateText(c).c_str());
  // With a status of Found, the first candidate is taken as the best one; the others were printed
  // only for information.
  const ReadOffsetCandidate& best = report.candidates.front();
  if (!best.certain)
    std::printf("Only one track agrees: run find-offset again with another disc to confirm %+d.\n", best.offset);
  if (!save) return 0;
  // --save refuses an offset that only one track agrees on, and exits with 1.
  if (!best.certain) {
    std::fprintf(stderr, "plym-cli: not saved: %+d samples is not certain yet\n", best.offset);
    return 1;
  }
  // StoreReadOffset returns false when the drive has no settings to keep the offset in.
  if (!StoreReadOffset(lib, best.offset)) {
    std::fprintf(stderr, "plym-cli: the drive has no settings to keep the offset in\n");
    return 1;
  }
  Config().Save();
  // Changes still pending after Save mean the file was not written, so the offset is not reported
  // as saved.
  if (Config().Ini().HasPendingChanges()) {
    std::fprintf(stderr, "plym-cli: the settings could not be written to %s\n", Config().GetIniFileName().c_str());
    return 1;
  }
  std::printf("Saved: the drive's read offset is now %+d samples.\n", best.offset);
  return 0;
}

CliRegistration reg{"find-offset", "Find the drive's read offset from a disc the AccurateRip database knows",
                    RunFindOffset};

}  // namespace
