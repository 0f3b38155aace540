// plym-cli save: stores the disc's album record (as the local sources give it, with the edits
// given as options) in the local CDDB store and CDPlayer.ini, as the settings say.
#include <cstdio>
#include <cstdlib>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDrive.h"
#include "app/cli/CliLookup.h"
#include "core/Config.h"
#include "disc/CDInfo.h"

namespace {

void PrintHelp() {
  std::printf("Usage: plym-cli [--drive N|IMAGE] save [EDITS...]\n"
              "Reads the album information from the local sources, applies the edits and saves it:\n"
              "to the local CDDB store when SaveToLocalCDDB is set, to CDPlayer.ini when SaveToCDPlayer is.\n\n"
              "Edits:\n"
              "  --artist TEXT  --title TEXT  --year TEXT  --genre TEXT\n"
              "  --track N=TEXT   the name of track N (1-based; repeatable)\n");
}

}  // namespace

// Applies "--artist X"-style edits to the record; false (usage error printed) on a bad option.
bool CliApplyAlbumEdits(const std::vector<std::string>& args, CDInfo& info) {
  // Options are read in pairs and applied in order, so a repeated --artist keeps the last value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (i + 1 >= args.size()) {
      // The status that CliUsageError returns is dropped; callers turn false into exit status 2.
      CliUsageError("'" + opt + "' needs a value");
      return false;
    }
    const std::string& value = args[++i];
    if (opt == "--artist") {
      info.SetArtist(value);
    } else if (opt == "--title") {
      info.SetTitle(value);
    } else if (opt == "--year") {
      info.SetYear(value);
    } else if (opt == "--genre") {
      info.SetGenre(value);
    } else if (opt == "--track") {
      size_t eq = value.find('=');
      // N is read by atoi from the text before '='. With no '=' it is 0, which fails the range
      // check. Example: "3=Intro" gives n 3 and stores "Intro" at index 2.
      int n = eq == std::string::npos ? 0 : std::atoi(value.substr(0, eq).c_str());
      if (n < 1 || n > info.GetNumTracks()) {
        CliUsageError("--track needs N=TEXT with N from 1 to " + std::to_string(info.GetNumTracks()));
        return false;
      }
      // The index is 0-based. "N=" stores an empty name.
      info.SetTrackName(value.substr(eq + 1), n - 1);
    } else {
      CliUsageError("unknown option '" + opt + "'");
      return false;
    }
  }
  return true;
}

namespace {

// The order matters. The TOC is read first, then the local record is loaded, the edits are applied
// on top of it, and the result is saved.
int RunSave(CliContext& ctx) {
  if (CliWantsHelp(ctx)) {
    PrintHelp();
    return 0;
  }
  CliStartMetadataCommand(0);
  CDInfo info;
  // A nonzero status from reading the TOC is passed straight out as the exit status.
  if (int rc = CliReadToc(ctx, info)) return rc;
  // Loading the existing record first means the edits change only the fields they name.
  info.ReadCDInfo();
  // Exit status 2 is the one for a wrong command line.
  if (!CliApplyAlbumEdits(ctx.args, info)) return 2;
  if (!info.SaveCDInfo()) {
    // The message names only the stores that are enabled. With both on it reads "local CDDB store
    // PATH or CDPlayer.ini".
    std::fprintf(stderr, "plym-cli: the album could not be saved (%s%s%s)\n",
                 Config().SaveToLocalCDDB ? "local CDDB store " : "", Config().SaveToLocalCDDB ? Config().GetCDDBPath().c_str() : "",
                 Config().SaveToCDPlayer ? (Config().SaveToLocalCDDB ? " or CDPlayer.ini" : "CDPlayer.ini") : "");
    return 1;
  }
  // This is reached after SaveCDInfo returned true even though nothing was written, so the run
  // still exits 0 and only warns.
  if (!Config().SaveToLocalCDDB && !Config().SaveToCDPlayer)
    std::fprintf(stderr, "Nothing saved: SaveToLocalCDDB and SaveToCDPlayer are both off.\n");
  // The saved record is printed as the command's result on stdout.
  CliPrintAlbum(info);
  return 0;
}

CliRegistration reg{"save", "Save the album information (local CDDB store, CDPlayer.ini)", RunSave};

}  // namespace
