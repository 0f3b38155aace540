/*
 * Selects the drive named by --drive. Any value that is not all digits is taken as a disc-image
 * path. It is resolved to an absolute path with realpath when that succeeds, then added with
 * AddImageDrive(path, true) and selected.
 */
#include "app/cli/CliDriveSettings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/cli/CliDrive.h"
#include "core/Paths.h"
#include "disc/DreloLibrary.h"

int CliSelectKeptDrive(const CliContext& ctx) {
  const std::string& drive = ctx.drive;
  // Only an all-digit value is an index: "2" selects drive 2, "2.iso" is an image.
  const bool image = !drive.empty() && drive.find_first_not_of("0123456789") != std::string::npos;
  if (!image) return CliSelectDrive(ctx);
  if (int rc = CliLoadLibrary()) return rc;
  if (!plym::FileExists(drive)) return CliUsageError("no such disc image: " + drive);
  char resolved[PATH_MAX];
  const std::string path = realpath(drive.c_str(), resolved) ? std::string(resolved) : drive;
  CDreloLibrary& lib = DreloLib();
  const int index = lib.AddImageDrive(path, true);
  if (index < 0 || lib.SelectDrive(index) != DR_OK) {
    std::fprintf(stderr, "plym-cli: cannot use %s as a drive\n", drive.c_str());
    return 1;
  }
  return 0;
}
