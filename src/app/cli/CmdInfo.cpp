// plym-cli info: the album record as the local sources fill it, and which source answered.
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDrive.h"
#include "app/cli/CliLookup.h"
#include "disc/CDInfo.h"

namespace {

int RunInfo(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli [--drive N|IMAGE] info\n"
                "Reads the disc and its album information from the local sources (local CDDB,\n"
                "CDPlayer.ini, Winamp CD database, CD-Text) and prints the album record.\n");
    return 0;
  }
  if (!ctx.args.empty()) return CliUsageError("info: takes no arguments");
  CDInfo info;
  // CliReadToc returns zero on success; any other value is the exit status of the failed read.
  if (int rc = CliReadToc(ctx, info)) return rc;
  // ReadCDInfo fills the record from the first local source that knows the disc and returns which
  // one it was, which is printed before the record.
  CDInfoSource source = info.ReadCDInfo();
  std::printf("Source: %s\n", CDInfoSourceName(source));
  CliPrintAlbum(info);
  return 0;
}

CliRegistration reg{"info", "Print the album information of the disc", RunInfo};

}  // namespace
