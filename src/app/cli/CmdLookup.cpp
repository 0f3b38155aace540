// plym-cli lookup: fills the album record of the disc from one source and prints it.
#include <cstdio>
#include <cstring>

#include "app/cli/CancelOnSignal.h"
#include "app/cli/CliCommand.h"
#include "app/cli/CliDrive.h"
#include "app/cli/CliLookup.h"
#include "core/Language.h"
#include "disc/CDInfo.h"
#include "metadata/AlbumServices.h"
#include "metadata/MusicBrainz.h"
#include "metadata/cddb.h"

namespace {

void PrintHelp() {
  std::printf("Usage: plym-cli [--drive N|IMAGE] lookup SOURCE [--choose N]\n"
              "Looks the disc up in one source and prints the album information.\n\n"
              "Sources:\n"
              "  --local        the local CDDB store\n"
              "  --remote       the selected remote CDDB site (status and log lines on stderr);\n"
              "                 the entry is stored locally when SaveToLocalCDDB is set\n"
              "  --musicbrainz  the MusicBrainz web service (setting MusicBrainzServer)\n"
              "  --cdtext       the disc's CD-Text\n"
              "  --cdplayer     CDPlayer.ini in the data folder\n"
              "  --winamp       the Winamp CD database (setting WinampDBPath)\n\n"
              "  --choose N     when the server offers several matches, take the N-th\n"
              "                 (otherwise they are listed and asked for on a terminal)\n\n"
              "Exit status: 0 when the source knew the disc, 1 when not, 3 when the CDDB server could\n"
              "not be reached (or stayed silent past CDBBTimeOut), 2 on usage errors, 130/143 when\n"
              "stopped by Ctrl+C or SIGTERM.\n");
}

int RunLookup(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    PrintHelp();
    return 0;
  }
  int choose = 0;
  if (!CliTakeChoose(ctx, choose)) return 2;
  if (ctx.args.size() != 1) return CliUsageError("lookup: name one source (see lookup --help)");
  const std::string source = ctx.args[0];
  const char* sources[] = {"--local", "--remote", "--musicbrainz", "--cdtext", "--cdplayer", "--winamp"};
  bool known = false;
  for (const char* s : sources) known = known || source == s;
  if (!known) return CliUsageError("lookup: unknown source '" + source + "' (see lookup --help)");

  CliStartMetadataCommand(choose);
  CDInfo info;
  if (int rc = CliReadToc(ctx, info)) return rc;
  info.CalculateDiscID();
  info.Init();

  bool found = false;
  CliLookupRun run;
  if (source == "--local") {
    found = CDdb(&info).QueryLocal();
    if (!found) std::fprintf(stderr, "%s\n", GetString(3092).c_str());
  } else if (source == "--remote") {
    found = CliRunLookup([&info](ILookupProgress& progress, CCancelToken& cancel) {
              return ReadRemoteCDDB(info, &progress, &cancel);
            }, &run) == 1;
  } else if (source == "--musicbrainz") {
    // On a worker, so that Ctrl-C ends the request; the record and the problem say how it went.
    std::string problem;
    CliRunLookup([&info, &found, &problem](ILookupProgress& progress, CCancelToken& cancel) {
      progress.SetStatus("Asking MusicBrainz");
      found = ReadFromMusicBrainz(info, &cancel, &problem);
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
  if (!found && source != "--local" && source != "--remote" && source != "--musicbrainz")
    std::fprintf(stderr, "The disc was not found in this source.\n");
  CliPrintAlbum(info);
  if (found) return kExitOk;
  if (run.interrupted) return CliSignalExitStatus();
  return source == "--remote" && run.unreachable ? kExitUnreachable : kExitFailed;
}

CliRegistration reg{"lookup", "Look the disc up in one album information source", RunLookup};

}  // namespace
