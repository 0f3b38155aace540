// plym-cli drives [add IMAGE | remove N]: the CD drives and image drives the library knows.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDrive.h"
#include "core/Paths.h"
#include "disc/DreloLibrary.h"

namespace {

// Without --drive the library is only loaded; with it, that drive is also selected. Then exactly
// "add IMAGE", "remove N" or no arguments are accepted.
int RunDrives(CliContext& ctx) {
  auto& a = ctx.args;
  if (CliWantsHelp(ctx)) {
    std::printf(
        "Usage: plym-cli drives               list the drives: index, name, kind (* = active)\n"
        "       plym-cli drives add IMAGE     keep a disc image (.cue, .toc, .nrg) as a drive\n"
        "       plym-cli drives remove N      forget image drive N\n");
    return 0;
  }
  if (int rc = ctx.drive.empty() ? CliLoadLibrary() : CliSelectDrive(ctx)) return rc;
  CDreloLibrary& lib = DreloLib();
  if (a.size() == 2 && a[0] == "add") {
    if (!plym::FileExists(a[1])) return CliUsageError("drives: no such file " + a[1]);
    char resolved[PATH_MAX];
    // The resolved absolute path is stored, so the drive does not depend on the current folder. If
    // realpath fails, the text as given is stored.
    std::string path = realpath(a[1].c_str(), resolved) ? std::string(resolved) : a[1];
    // A negative index means the library refused the image. On success it prints
    // "index<TAB>path<TAB>image".
    int index = lib.AddImageDrive(path, true);
    if (index < 0) return CliUsageError("drives: cannot add " + a[1]);
    std::printf("%d\t%s\timage\n", index, path.c_str());
    return 0;
  }
  if (a.size() == 2 && a[0] == "remove") {
    // atoi turns text that is not a number into 0.
    int index = std::atoi(a[1].c_str());
    if (!lib.IsImageDrive(index) || lib.RemoveImageDrive(index) != DR_OK)
      return CliUsageError("drives: " + a[1] + " is not an image drive");
    return 0;
  }
  if (!a.empty()) return CliUsageError("drives: bad arguments (see 'plym-cli drives --help')");
  const int active = lib.CurrentDrive();
  // The active drive's index carries a '*', for example "1*\t/discs/a.cue\timage".
  for (int i = 0; i < lib.DriveCount(); ++i)
    std::printf("%d%s\t%s\t%s\n", i, i == active ? "*" : "", lib.DriveName(i).c_str(),
                lib.IsImageDrive(i) ? "image" : "drive");
  return 0;
}

CliRegistration reg{"drives", "List the CD drives and disc-image drives", RunDrives};

}  // namespace
