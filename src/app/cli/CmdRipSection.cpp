// plym-cli rip-section: rips one section of the disc into one file, with its CUE sheet.
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "app/cli/CliRip.h"
#include "disc/CDInfo.h"
#include "pipeline/TaskBuilder.h"

namespace {

// Shared rip options are parsed first. Every argument left must then be a name followed by its
// value. The section is built from those and ripped through CliRipDisc as a single task.
int RunRipSection(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    std::printf("Usage: plym-cli [--drive N|IMAGE] rip-section --from TRACK[:MM:SS:FF] --to TRACK[:MM:SS:FF]\n"
                "                --name NAME | --format STRING [--name NAME] [--wav | --encoder NAME]\n"
                "                [--output DIR] [--normalize] [--overwrite | --no-overwrite]\n"
                "Rips from a position in one track to a position in another (offsets from each track's\n"
                "start; without one the section starts at the start and ends at the end of the track)\n"
                "into NAME in the output folder, and writes NAME.cue describing the tracks inside.\n"
                "With --format the file is named like a track by the format (%%1 artist, %%2 album, %%7\n"
                "the first track's number, %%4 NAME or the first track's title, '/' for folders), and\n"
                "the CUE sheet goes beside it.\n\n%s",
                kCliRipOptionsHelp);
    return 0;
  }
  CliRipOptions options;
  int rc = 0;
  if (!ParseCliRipOptions(ctx.args, options, rc)) return rc;
  SectionSpec section;
  bool haveFrom = false, haveTo = false;
  // Arguments are consumed in pairs, so a flag without a value here is an error rather than a
  // switch.
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    const std::string& a = ctx.args[i];
    // The check comes before the ++i below, so reading past the end is impossible.
    if (i + 1 >= ctx.args.size()) return CliUsageError("rip-section: '" + a + "' needs a value (see --help)");
    const std::string& v = ctx.args[++i];
    // This is reset for each pair, so it only reflects the position being parsed.
    bool hasOffset = false;
    if (a == "--from") {
      // The track number and, when MM:SS:FF is given, the offset are filled in. A repeated --from
      // overwrites the earlier one.
      if (!ParseTrackPosition(v, section.fromTrack, section.fromOffset, hasOffset))
        return CliUsageError("--from needs TRACK or TRACK:MM:SS:FF");
      haveFrom = true;
    } else if (a == "--to") {
      if (!ParseTrackPosition(v, section.toTrack, section.toOffset, hasOffset))
        return CliUsageError("--to needs TRACK or TRACK:MM:SS:FF");
      // When no offset is given, -1 stands for the end of the track: "--to 5" ends the section
      // where track 5 ends.
      if (!hasOffset) section.toOffset = -1;
      haveTo = true;
    } else if (a == "--name") {
      section.name = v;
    } else {
      return CliUsageError("rip-section: unknown argument '" + a + "' (see --help)");
    }
  }
  // The file name can come from --name, from the shared --format option, or from both, so the
  // check below accepts either one.
  section.format = options.format;
  // Example: "--from 2 --to 4" without --name or --format fails here with a usage error.
  if (!haveFrom || !haveTo || (section.name.empty() && section.format.empty()))
    return CliUsageError("rip-section needs --from, --to and --name (or --format)");
  section.compressed = !options.wav;

  // BuildSectionTask turns the section into a task in the list, using the record that CliRipDisc
  // read.
  return CliRipDisc(ctx, options, [&](CDInfo& info, CTrackTaskList& tasks, std::string* error) {
    return BuildSectionTask(info, section, tasks, error);
  });
}

CliRegistration reg{"rip-section", "Rip a section of the disc into one file with a CUE sheet", RunRipSection};

}  // namespace
