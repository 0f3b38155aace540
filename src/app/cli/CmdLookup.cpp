// plym-cli lookup: fills the album record of the disc from one source and prints it.
#include <cstdio>
#include <cstring>

#include "app/cli/CancelOnSignal.h"
#include "app/cli/CliCommand.h"
#include "app/cli/CliDrive.h"
#include "app/cli/CliLookup.h"
#include "app/cli/CliOutput.h"
#include "core/Language.h"
#include "disc/CDInfo.h"
#include "core/Config.h"
#include "metadata/AlbumServices.h"
#include "metadata/CoverArt.h"
#include "metadata/MusicBrainz.h"
#include "metadata/cddb.h"

namespace {

void PrintHelp() {
  std::printf("Usage: plym-cli [--drive N|IMAGE] lookup SOURCE [--choose N] [--release MBID] [--save]\n"
              "Looks the disc up in one source and prints the album information.\n\n"
              "Sources:\n"
              "  --local        the local CDDB store\n"
              "  --remote       the selected remote CDDB site (status and log lines on stderr);\n"
              "                 the entry is stored locally when SaveToLocalCDDB is set\n"
              "  --musicbrainz  the MusicBrainz web service (setting MusicBrainzServer): every\n"
              "                 release holding the disc is offered; the front cover comes from\n"
              "                 the Cover Art Archive (settings CoverArt, CoverArtServer)\n"
              "  --cdtext       the disc's CD-Text\n"
              "  --cdplayer     CDPlayer.ini in the data folder\n"
              "  --winamp       the Winamp CD database (setting WinampDBPath)\n\n"
              "  --choose N     when the server offers several matches, take the N-th\n"
              "                 (otherwise they are listed and asked for on a terminal)\n"
              "  --release MBID take this MusicBrainz release (one that holds the disc)\n"
              "  --save         keep the album found as the disc's album (local CDDB store and\n"
              "                 CDPlayer.ini as the settings say; a MusicBrainz release with its\n"
              "                 identifiers and cover), so the next rip uses it\n\n"
              "Exit status: 0 when the source knew the disc, 1 when not (or when it could not be\n"
              "saved), 3 when the CDDB server could not be reached (or stayed silent past\n"
              "CDBBTimeOut), 2 on usage errors, 130/143 when stopped by Ctrl+C or SIGTERM.\n");
}

int RunLookup(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    PrintHelp();
    return 0;
  }
  int choose = 0;
  // --choose is handled first; if it cannot be read the command exits with 2.
  if (!CliTakeChoose(ctx, choose)) return 2;
  std::string release;
  bool save = false;
  // Takes --save and --release VALUE out of the arguments in place; i only moves on when nothing
  // was erased, so "--save --remote" leaves just "--remote".
  for (size_t i = 0; i < ctx.args.size();) {
    if (ctx.args[i] == "--save") {
      save = true;
      ctx.args.erase(ctx.args.begin() + long(i));
    } else if (ctx.args[i] == "--release") {
      // The release ID must follow and must not begin with '-', so "--release --save" is refused
      // instead of taking "--save" as an ID.
      if (i + 1 >= ctx.args.size() || ctx.args[i + 1].empty() || ctx.args[i + 1][0] == '-')
        return CliUsageError("--release needs a MusicBrainz release ID");
      release = ctx.args[i + 1];
      ctx.args.erase(ctx.args.begin() + long(i), ctx.args.begin() + long(i) + 2);
    } else {
      ++i;
    }
  }
  // Exactly one argument must remain after the options are taken out: the source.
  if (ctx.args.size() != 1) return CliUsageError("lookup: name one source (see lookup --help)");
  const std::string source = ctx.args[0];
  const char* sources[] = {"--local", "--remote", "--musicbrainz", "--cdtext", "--cdplayer", "--winamp"};
  bool known = false;
  for (const char* s : sources) known = known || source == s;
  if (!known) return CliUsageError("lookup: unknown source '" + source + "' (see lookup --help)");
  if (!release.empty() && source != "--musicbrainz") return CliUsageError("--release goes with --musicbrainz");

  // Starts the metadata command with the --choose value before the disc is read.
  CliStartMetadataCommand(choose);
  CDInfo info;
  if (int rc = CliReadToc(ctx, info)) return rc;
  // The disc ID and Init() come before any lookup; every source below then fills this same record.
  info.CalculateDiscID();
  info.Init();

  bool found = false;
  CliLookupRun run;
  if (source == "--local") {
    found = CDdb(&info).QueryLocal();
    // The local store prints its own message (language string 3092) when it does not know the
    // disc.
    if (!found) std::fprintf(stderr, "%s\n", GetString(3092).c_str());
  } else if (source == "--remote") {
    // Only a result of exactly 1 counts as found; any other value leaves found false, and the run
    // record tells whether it was interrupted or unreachable.
    found = CliRunLookup([&info](ILookupProgress& progress, CCancelToken& cancel) {
              return ReadRemoteCDDB(info, &progress, &cancel);
            }, &run) == 1;
  } else if (source == "--musicbrainz") {
    // On a worker, so that Ctrl-C ends the request; the record and the problem say how it went.
    std::string problem;
    // The lambda always returns 1 and reports the real outcome through found and problem, which it
    // captures by reference.
    CliRunLookup([&](ILookupProgress& progress, CCancelToken& cancel) {
      progress.SetStatus("Asking MusicBrainz");
      found = ReadFromMusicBrainz(info, &cancel, &problem, release);
      if (found && CoverArtEnabled()) {
        progress.SetStatus("Fetching the front cover from the Cover Art Archive");
        std::string coverProblem;
        // A missing cover only adds a log line; the release still counts as found.
        if (!FetchAlbumCover(info, &cancel, &coverProblem) && !coverProblem.empty())
          progress.AppendLog("No front cover: " + coverProblem + "\n");
      }
      return 1;
    }, &run);
    if (!found) std::fprintf(stderr, "%s\n", problem.c_str());
  } else if (source == "--cdtext") {
    found = info.ReadCDText();
  } else if (source == "--cdplayer") {
    found = info.ReadCDPlayerIni();
  } else {
    found = info.ReadFromWinampDB() == 1;
  }
  // The general "not found" line is printed only for the sources that print no message of their
  // own (local, remote and MusicBrainz do).
  if (!found && source != "--local" && source != "--remote" && source != "--musicbrainz")
    std::fprintf(stderr, "The disc was not found in this source.\n");
  // The record is printed even when nothing was found, so the output has the same form either way.
  CliPrintAlbum(info);
  // --save acts only on a found album; a failed save exits with failure, even though the album was
  // printed.
  if (found && save && !info.SaveCDInfo()) {
    CliError("the album could not be saved");
    return kExitFailed;
  }
  if (found) return kExitOk;
  // Status order: found, then stopped by a signal (130 or 143), then 3 for an unreachable remote
  // CDDB server, else failure.
  if (run.interrupted) return CliSignalExitStatus();
  return source == "--remote" && run.unreachable ? kExitUnreachable : kExitFailed;
}

CliRegistration reg{"lookup", "Look the disc up in one album information source", RunLookup};

}  // namespace
