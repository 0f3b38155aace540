// plym-cli rip: rips the disc's audio tracks to WAV or through an encoder.
#include <cstdio>
#include <cstdlib>

#include "app/cli/CliCommand.h"
#include "app/cli/CliRip.h"
#include "disc/CDInfo.h"
#include "pipeline/TaskBuilder.h"

namespace {

// Shared rip options are parsed first, then this command's own arguments. A callback that builds
// the tasks from the disc's record is then handed to CliRipDisc.
int RunRip(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli [--drive N|IMAGE] rip [--tracks 1,3-5] [--wav | --encoder NAME] [--output DIR]\n"
                "                [--format STRING] [--normalize] [--jobs N] [--overwrite | --no-overwrite]\n"
                "Rips the disc's audio tracks (all of them unless --tracks) into files named by the\n"
                "file-name format, with tags, playlists and status records as the settings say.\n\n"
                "  --tracks LIST      track numbers and ranges, for example 1,3-5\n%s",
                kCliRipOptionsHelp);
    return 0;
  }
  CliRipOptions options;
  int rc = 0;
  // When parsing fails, rc holds the exit status to return. The loop below treats whatever is left
  // in ctx.args as this command's own arguments.
  if (!ParseCliRipOptions(ctx.args, options, rc)) return rc;
  CdJobOptions jobOptions;
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    // "--tracks" as the last argument has no value, so it falls to the else branch and is reported
    // as an unknown argument.
    if (ctx.args[i] == "--tracks" && i + 1 < ctx.args.size()) {
      if (!ParseTrackList(ctx.args[++i], jobOptions.tracks)) return CliUsageError("--tracks needs a list like 1,3-5");
    } else {
      return CliUsageError("rip: unknown argument '" + ctx.args[i] + "' (see rip --help)");
    }
  }
  // Without --wav the tracks go through an encoder; with it they are written uncompressed.
  jobOptions.compressed = !options.wav;

  // The lambda captures jobOptions by reference and is called with the disc's record. It fills the
  // task list, or reports a failure through error.
  return CliRipDisc(ctx, options, [&](CDInfo& info, CTrackTaskList& tasks, std::string* error) {
    return BuildCdJobTasks(info, jobOptions, tasks, error);
  });
}

CliRegistration reg{"rip", "Rip the disc's audio tracks to files", RunRip};

}  // namespace
