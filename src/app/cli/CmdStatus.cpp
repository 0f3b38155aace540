// plym-cli status: the ripping status records of the disc.
#include <cstdio>
#include <string>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDrive.h"
#include "disc/CDInfo.h"
#include "pipeline/RipStatusFile.h"

namespace {

// Each track's status is read from the status file, which is opened by the disc ID computed from
// the TOC.
int RunStatus(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli [--drive N|IMAGE] status [--clear]\n"
                "Prints each track's ripping status (OK, A = aborted, X n = n uncorrected jitter errors,\n"
                "- = no record) and the detailed records; --clear deletes the disc's records.\n");
    return 0;
  }
  bool clear = false;
  // Only --clear is accepted; repeating it does no harm.
  for (auto& a : ctx.args) {
    if (a == "--clear") clear = true;
    else return CliUsageError("status: unknown argument '" + a + "'");
  }
  CDInfo info;
  if (int rc = CliReadToc(ctx, info)) return rc;
  // The disc ID keys the status file, so it must be computed before Open.
  info.CalculateDiscID();
  CRipStatusFile status;
  status.Open(info.GetDiscID());
  if (clear) {
    // The whole disc's records are deleted at once, and nothing else is printed.
    status.Delete();
    std::printf("Cleared the ripping status of disc %08x\n", info.GetDiscID());
    return 0;
  }
  std::string details;
  for (int i = 0; i < info.GetNumTracks(); ++i) {
    // GetTrack maps the index to the disc's track number, which is what the status file is queried
    // by.
    int track = info.GetTrack(i), jitter = 0;
    CRipStatusFile::Status s = status.Query(track, &jitter);
    std::printf("%02d  %s\n", track, CRipStatusFile::StatusColumnText(s, jitter).c_str());
    // The detailed text of every track is gathered so that it prints after the whole table of
    // columns.
    details += status.Text(track);
  }
  if (!details.empty()) {
    // Carriage returns are dropped so that records with CR LF line ends print cleanly.
    std::erase(details, '\r');
    std::printf("\n%s", details.c_str());
  }
  return 0;
}

CliRegistration reg{"status", "Show (or clear) the disc's ripping status records", RunStatus};

}  // namespace
