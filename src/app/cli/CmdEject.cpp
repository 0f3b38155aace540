// plym-cli eject [--close]: opens (or closes) the drive's tray; an image drive's tray opens for
// the run only (a later run finds it closed).
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDrive.h"
#include "disc/DreloLibrary.h"

namespace {

int RunEject(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli [--drive N|IMAGE] eject [--close]\n"
                "Opens (or closes) the drive's tray. An image drive has no tray to keep open: a later\n"
                "run finds its disc in place.\n");
    return 0;
  }
  bool close = ctx.args.size() == 1 && ctx.args[0] == "--close";
  if (!ctx.args.empty() && !close) return CliUsageError("eject: bad arguments (see 'plym-cli eject --help')");
  if (int rc = CliSelectDrive(ctx)) return rc;
  if (DreloLib().Eject(!close) != DR_OK) {
    std::fprintf(stderr, "plym-cli: the drive did not %s its tray\n", close ? "close" : "open");
    return 1;
  }
  return 0;
}

CliRegistration reg{"eject", "Open (or close) the drive's tray", RunEject};

}  // namespace
